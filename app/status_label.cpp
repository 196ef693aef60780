/*
 * Paints the text itself: a text wider than the label at its own font switches to kSmallPixels,
 * and whatever is still too wide is elided at the right.
 */
#include "app/status_label.h"

#include <QFontMetrics>
#include <QPainter>

TStatusLabel::TStatusLabel(QWidget* parent) : TLabel(parent) {}

void TStatusLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont shown = font();
    const QString whole = text();
    if (QFontMetrics(shown).horizontalAdvance(whole) > width()) {
        shown.setPixelSize(kSmallPixels);
    }
    painter.setFont(shown);
    painter.setPen(palette().color(QPalette::WindowText));
    const QString fitting =
        QFontMetrics(shown).elidedText(whole, Qt::ElideRight, width(), Qt::TextSingleLine);
    painter.drawText(rect(), static_cast<int>(alignment()) | Qt::TextSingleLine, fitting);
}
