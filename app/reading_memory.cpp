#include "app/reading_memory.h"

#include <QDateTime>
#include <QSettings>
#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// No topic has this many posts by one starter: a larger number is no position of ours.
constexpr int kMaxPostIndex = 10'000'000;

constexpr const char* kLastTopic = "reading/last-topic";
constexpr const char* kLastTopicChanged = "reading/last-topic-changed";
constexpr const char* kRecent = "recent";
constexpr const char* kTopic = "topic";
constexpr const char* kPost = "post";
constexpr const char* kChanged = "changed";
constexpr const char* kZoom = "view/zoom";
constexpr const char* kDarkPage = "view/dark-page";
constexpr const char* kSerifText = "view/serif-text";

// A switch in the file: "true" or "false"; anything else is the default, off.
bool Switch(const QSettings& settings, const char* key) {
    return settings.value(key).toString() == QLatin1String("true");
}

bool UsableAddress(const QString& address) {
    if (address.trimmed().isEmpty() || address.size() > TReadingMemory::kMaxAddressChars) {
        return false;
    }
    return std::none_of(address.begin(), address.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A time stamp from the file: a count of milliseconds, 0 when missing or nonsense.
qint64 Stamp(const QVariant& value) {
    bool ok = false;
    const qint64 stamp = value.toLongLong(&ok);
    return ok && stamp > 0 ? stamp : 0;
}

}  // namespace

TReadingMemory::TReadingMemory()
    : path_(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("tovalin"),
                      QStringLiteral("tovalin"))
                .fileName()) {
    Load();
}

TReadingMemory::TReadingMemory(const QString& path) : path_(path) {
    Load();
}

TReadingMemory::~TReadingMemory() = default;

void TReadingMemory::Load() {
    const std::unique_ptr<QSettings> settings = Open();
    if (!Read(*settings, last_, lastChanged_, recent_, zoom_)) {
        std::fprintf(stderr, "tovalin: ignoring the settings file %s: it cannot be %s\n",
                     qPrintable(path_),
                     settings->status() == QSettings::AccessError ? "read" : "parsed");
        return;
    }
    darkPage_ = Switch(*settings, kDarkPage);
    serifText_ = Switch(*settings, kSerifText);
}

std::unique_ptr<QSettings> TReadingMemory::Open() const {
    return std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

bool TReadingMemory::Read(QSettings& settings, QString& last, qint64& lastChanged,
                          std::vector<Entry>& recent, double& zoom) {
    last.clear();
    lastChanged = 0;
    recent.clear();
    zoom = 0;
    if (settings.status() != QSettings::NoError) {
        return false;
    }
    const QVariant lastValue = settings.value(kLastTopic);
    if (lastValue.canConvert<QString>() && UsableAddress(lastValue.toString())) {
        last = lastValue.toString();
        lastChanged = Stamp(settings.value(kLastTopicChanged));
    }
    // Only as many entries as are ever written are read, whatever size the file claims.
    const int count = std::min(settings.beginReadArray(kRecent), kRecentTopics);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const QString topic = settings.value(kTopic).toString();
        bool ok = false;
        const int post = settings.value(kPost).toInt(&ok);
        const bool known = std::any_of(recent.begin(), recent.end(),
                                       [&](const Entry& e) { return e.topic == topic; });
        if (UsableAddress(topic) && ok && post >= -1 && post < kMaxPostIndex && !known) {
            recent.push_back({topic, post, Stamp(settings.value(kChanged))});
        }
    }
    settings.endArray();
    bool ok = false;
    const double value = settings.value(kZoom).toDouble(&ok);
    if (ok && value >= kMinZoom && value <= kMaxZoom) {
        zoom = value;
    }
    return true;
}

qint64 TReadingMemory::Now() {
    // Strictly increasing within the process, so two memories of one process (and two changes
    // in one millisecond) are told apart; across processes the clock does it.
    static std::atomic<qint64> last{0};
    qint64 previous = last.load();
    qint64 now = 0;
    do {
        now = std::max(QDateTime::currentMSecsSinceEpoch(), previous + 1);
    } while (!last.compare_exchange_weak(previous, now));
    return now;
}

QStringList TReadingMemory::RecentTopics() const {
    QStringList topics;
    for (const Entry& e : recent_) {
        topics.append(e.topic);
    }
    return topics;
}

int TReadingMemory::PostFor(const QString& topic) const {
    for (const Entry& e : recent_) {
        if (e.topic == topic) {
            return e.post;
        }
    }
    return -1;
}

void TReadingMemory::TopicOpened(const QString& topic) {
    if (!UsableAddress(topic)) {
        return;
    }
    last_ = topic;
    lastChanged_ = Now();
    const auto found = std::find_if(recent_.begin(), recent_.end(),
                                    [&](const Entry& e) { return e.topic == topic; });
    Entry entry{topic, -1, 0};
    if (found != recent_.end()) {
        entry = *found;
        recent_.erase(found);
    }
    entry.changed = lastChanged_;
    recent_.insert(recent_.begin(), entry);
    if (static_cast<int>(recent_.size()) > kRecentTopics) {
        recent_.resize(kRecentTopics);
    }
}

void TReadingMemory::PostShown(const QString& topic, int postIndex) {
    for (Entry& e : recent_) {
        if (e.topic == topic) {
            e.post = std::clamp(postIndex, -1, kMaxPostIndex - 1);
            e.changed = Now();
            return;
        }
    }
}

void TReadingMemory::SetZoom(double factor) {
    if (factor >= kMinZoom && factor <= kMaxZoom) {
        zoomChanged_ = zoomChanged_ || factor != zoom_;
        zoom_ = factor;
    }
}

bool TReadingMemory::Save() {
    const std::unique_ptr<QSettings> settings = Open();
    // What the file holds now: another window may have saved since this one read it. A file
    // that cannot be read counts as empty and is written anew.
    QString diskLast;
    qint64 diskLastChanged = 0;
    std::vector<Entry> disk;
    double diskZoom = 0;
    if (!Read(*settings, diskLast, diskLastChanged, disk, diskZoom)) {
        settings->clear();
    }

    // Each topic with its latest change; entries of unknown age (an older file's) count as
    // older than any stamped one and keep their order.
    std::vector<Entry> merged = recent_;
    for (const Entry& d : disk) {
        const auto mine = std::find_if(merged.begin(), merged.end(),
                                       [&](const Entry& e) { return e.topic == d.topic; });
        if (mine == merged.end()) {
            merged.push_back(d);
        } else if (d.changed > mine->changed) {
            *mine = d;
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Entry& a, const Entry& b) { return a.changed > b.changed; });
    if (static_cast<int>(merged.size()) > kRecentTopics) {
        merged.resize(kRecentTopics);
    }
    recent_ = merged;
    if (!diskLast.isEmpty() && (last_.isEmpty() || diskLastChanged > lastChanged_)) {
        last_ = diskLast;
        lastChanged_ = diskLastChanged;
    }

    settings->remove(kRecent);
    if (!last_.isEmpty()) {
        settings->setValue(kLastTopic, last_);
        settings->setValue(kLastTopicChanged, lastChanged_);
    }
    settings->beginWriteArray(kRecent, static_cast<int>(recent_.size()));
    for (int i = 0; i < static_cast<int>(recent_.size()); ++i) {
        const Entry& e = recent_[static_cast<std::size_t>(i)];
        settings->setArrayIndex(i);
        settings->setValue(kTopic, e.topic);
        settings->setValue(kPost, e.post);
        settings->setValue(kChanged, e.changed);
    }
    settings->endArray();
    if (zoomChanged_ && zoom_ > 0) {
        settings->setValue(kZoom, zoom_);
    }
    if (darkPageChanged_) {
        settings->setValue(kDarkPage, darkPage_ ? QStringLiteral("true") : QStringLiteral("false"));
    }
    // isWritable tries the file (or a file beside it) for real; a failed write after that
    // shows in the status.
    bool written = settings->isWritable();
    if (written) {
        settings->sync();
        written = settings->status() != QSettings::AccessError;
    }
    if (!written && !failureSaid_) {
        failureSaid_ = true;
        std::fprintf(stderr, "tovalin: cannot save the reading memory to %s\n", qPrintable(path_));
    }
    return written;
}
