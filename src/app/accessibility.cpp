/*
 * Registers a factory that Qt's accessibility layer asks for an interface to an object. The
 * factory tells the window's own classes apart by their C++ type and answers with the role of a
 * link, a window or a separator. A link's press action runs the same handlers that the label calls
 * for the mouse.
 */
#include "app/accessibility.h"

#include "app/bevel.h"
#include "app/link_label.h"
#include "app/main_form.h"

#include <QAccessibleWidget>

namespace vantrel {
namespace {

    // A link, or the logo that stands for one: pressed through the screen reader as by a
    // click (the logo by a double click).
    class LinkAccessible final : public QAccessibleWidget {
    public:
        explicit LinkAccessible(TLinkLabel* link)
            : QAccessibleWidget(link, QAccessible::Link)
        {
        }

        QString text(QAccessible::Text kind) const override
        {
            QString own = QAccessibleWidget::text(kind);
            // A name set on the widget wins, as for the logo, which has no text; a text link
            // without one is read out by its caption.
            if (kind == QAccessible::Name && own.isEmpty()) {
                return Link()->text();
            }
            return own;
        }

        QStringList actionNames() const override { return { pressAction() }; }

        void doAction(const QString& action) override
        {
            if (action != pressAction()) {
                return;
            }
            // OnClick comes first; the logo binds just OnDblClick, so a press falls through to
            // that.
            const std::function<void()>& handler = Link()->OnClick ? Link()->OnClick : Link()->OnDblClick;
            if (handler) {
                handler();
            }
        }

    private:
        TLinkLabel* Link() const { return static_cast<TLinkLabel*>(widget()); }
    };

    QAccessibleInterface* Factory(const QString& /*className*/, QObject* object)
    {
        // The class name cannot decide: these classes lack Q_OBJECT, so Qt reports the base class,
        // QLabel for a link.
        if (auto* link = dynamic_cast<TLinkLabel*>(object)) {
            return new LinkAccessible(link);
        }
        if (auto* form = dynamic_cast<TMainForm*>(object)) {
            return new QAccessibleWidget(form, QAccessible::Window);
        }
        if (auto* bevel = dynamic_cast<TBevel*>(object)) {
            return new QAccessibleWidget(bevel, QAccessible::Separator);
        }
        // Null leaves the object to Qt's other factories.
        return nullptr;
    }

} // namespace

void InstallAccessibility()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(Factory);
        installed = true;
    }
}

} // namespace vantrel
