/*
 * Gives screen readers an accessible face for two kinds of widget. A factory registered with Qt's
 * accessibility system returns a button interface for each TNewImage and a status-bar interface
 * for each TStatusLabel, and nullptr for any other object, which leaves that object to Qt's own
 * interfaces. The button offers a single press action.
 */
#include "app/face_access.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "app/error_display.h"
#include "app/new_image.h"
#include "app/status_label.h"

namespace {

class TPictureButtonAccessible : public QAccessibleWidget {
  public:
    explicit TPictureButtonAccessible(TNewImage* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override {
        // FaceAccess builds this interface only for a TNewImage, so the cast matches the wrapped
        // widget.
        auto* button = static_cast<TNewImage*>(widget());
        // A disabled button, or one without a click callback, ignores the press.
        if (action == pressAction() && button->isEnabled() && button->OnClick) {
            Guarded([button] { button->OnClick(button); });
        }
    }
};

// The status line is a status bar to a screen reader, so its changes are read out as such.
class TStatusLineAccessible : public QAccessibleWidget {
  public:
    explicit TStatusLineAccessible(TStatusLabel* label)
        : QAccessibleWidget(label, QAccessible::StatusBar) {}
};

QAccessibleInterface* FaceAccess(const QString&, QObject* object) {
    if (auto* button = qobject_cast<TNewImage*>(object)) {
        return new TPictureButtonAccessible(button);
    }
    if (auto* status = qobject_cast<TStatusLabel*>(object)) {
        return new TStatusLineAccessible(status);
    }
    return nullptr;
}

}  // namespace

void InstallFaceAccess() {
    // The static initialiser runs once per process, so repeated calls register the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(FaceAccess);
        return true;
    }();
    (void)installed;
}
