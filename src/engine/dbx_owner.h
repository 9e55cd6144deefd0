#pragma once

namespace vantrel {

// Whoever runs an engine and shows its progress. The engine calls both from its own
// thread; SetProgressPos comes once per chunk in the analysis, so keep it cheap.
class IDbxOwner {
public:
    virtual void SetProgressRange(int min, int max) = 0;
    virtual void SetProgressPos(int pos) = 0;

protected:
    ~IDbxOwner() = default;
};

} // namespace vantrel
