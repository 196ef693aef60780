/*
 * Builds the recent-topics menu: one action per address, its caption with ampersands doubled and
 * the raw address in its data, which RecentTopicOf reads back.
 */
#include "app/recent_topics_menu.h"

#include <QAction>
#include <QVariant>

QString WithoutAccelerators(QString text) {
    // "a&b" becomes "a&&b", which the menu shows as "a&b".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::unique_ptr<QMenu> RecentTopicsMenu(const QStringList& topics, QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    for (const QString& topic : topics) {
        QAction* entry = menu->addAction(WithoutAccelerators(topic));
        entry->setData(topic);  // what is opened: the address itself, never the caption
    }
    return menu;
}

QString RecentTopicOf(const QAction* entry) {
    return entry != nullptr ? entry->data().toString() : QString();
}
