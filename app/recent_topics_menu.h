#pragma once
// The drop-down of recently read topics under the address box. An address is shown as written:
// an "&" in it is a character, not a keyboard accelerator, so no key picks an entry by accident.

#include <QMenu>
#include <QString>
#include <QStringList>
#include <memory>

class QAction;

// One entry per topic, most recent first.
std::unique_ptr<QMenu> RecentTopicsMenu(const QStringList& topics, QWidget* parent);

// The address an entry of that menu stands for (empty for anything else).
QString RecentTopicOf(const QAction* entry);

// `text` for a menu or action caption: every "&" doubled, so it shows as itself.
QString WithoutAccelerators(QString text);
