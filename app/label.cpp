/*
 * A transparent, plain-text QLabel that can size itself to its text and reports clicks, mouse
 * moves and the mouse leaving through optional callbacks, each run inside Guarded. Text and font
 * changes both go through fitText. setText and setAccessibleRole both go through nameForReaders,
 * so the size and the accessible name follow the text whichever of these is called first.
 */
#include "app/label.h"

#include <QAccessible>
#include <QMouseEvent>

#include "app/error_display.h"

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);  // texts come from the network: never interpret markup
    setMouseTracking(true);        // mouse-move reports without a button held
    setMargin(0);
    setIndent(0);
}

void TLabel::setAutoSize(bool on) {
    autoSize_ = on;
    fitText();
}

void TLabel::setText(const QString& text) {
    QLabel::setText(text);
    fitText();
    nameForReaders();
}

void TLabel::setAccessibleRole(const QString& what) {
    what_ = what;
    nameForReaders();
}

void TLabel::nameForReaders() {
    if (what_.isEmpty()) {
        return;  // the name is the text, as for any label
    }
    // Example: with a role word in what_ and the text "12", the name is the role word, a
    // full-width colon, then 12.
    const QString name = text().isEmpty() ? what_ : what_ + QString::fromUtf8("：") + text();
    // An unchanged name is neither set again nor announced, so setting the same text twice is read
    // out once.
    if (name == accessibleName()) {
        return;
    }
    setAccessibleName(name);
    // Tell an attached screen reader, which reads the new name out.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void TLabel::fitText() {
    if (autoSize_) {
        adjustSize();
    }
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A font change alters the text's extent, so auto-size refits after the base class has handled
    // the change.
    if (event->type() == QEvent::FontChange) {
        fitText();
    }
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        leftDown_ = true;
    }
    QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A click needs a left press on this label and a left release inside its rect. leftDown_ is
    // cleared on each counted release, so a release without a press here does nothing.
    if (event->button() != Qt::LeftButton || !leftDown_) {
        return;
    }
    leftDown_ = false;
    if (OnClick && rect().contains(event->position().toPoint())) {
        Guarded([this] { OnClick(this); });
    }
}

void TLabel::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    if (OnMouseMove) {
        const QPoint at = event->position().toPoint();
        Guarded([&] { OnMouseMove(this, event->modifiers(), at.x(), at.y()); });
    }
}

void TLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (OnMouseLeave) {
        Guarded([this] { OnMouseLeave(this); });
    }
}
