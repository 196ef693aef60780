#pragma once
// The status line: one row under the caption. A text too long for the row is drawn a size
// smaller, and past that cut with "…"; text() and the accessible name always hold all of it.

#include "app/label.h"

class TStatusLabel : public TLabel {
    Q_OBJECT
  public:
    explicit TStatusLabel(QWidget* parent = nullptr);

    // The font size a long text falls back to before it is cut.
    static constexpr int kSmallPixels = 11;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
