#pragma once

namespace vantrel {

// A component with the general-purpose integer `Tag` that the window keeps its state in.
template <class Component> class Tagged final : public Component {
public:
    using Component::Component;

    int Tag = 0;
};

} // namespace vantrel
