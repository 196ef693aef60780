#pragma once
// What Tovalin remembers between runs, in the platform's place for settings: the topic read
// last, the post shown last in each of the most recent topics, and the view's zoom, dark page and
// font.
//
// The file is the user's to break: one that cannot be read or parsed is ignored with a message on
// stderr (the next save writes a sound one), and every value is checked before it is used.
//
// Several windows may share the file. A save merges with what is on disk then: every topic is
// kept with its most recent change (whichever window made it), the 20 most recently changed
// topics stay, the last topic is the one opened last anywhere, and a zoom is written only by a
// window that changed it. Other keys in the file are left as they are.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>
#include <vector>

class QSettings;

class TReadingMemory {
  public:
    // Topics whose last post is kept; older ones drop off the end.
    static constexpr int kRecentTopics = 20;
    // A text longer than this is no address anyone typed: such an entry is dropped.
    static constexpr int kMaxAddressChars = 4096;
    static constexpr double kMinZoom = 0.25;  // the engine's own bounds
    static constexpr double kMaxZoom = 5.0;

    // The platform's place ($XDG_CONFIG_HOME/tovalin/tovalin.ini under X11).
    TReadingMemory();
    // A file of its own (tests).
    explicit TReadingMemory(const QString& path);
    ~TReadingMemory();

    QString LastTopic() const { return last_; }
    // Most recent first.
    QStringList RecentTopics() const;
    // The post shown last in `topic` (-1: the opening post, or nothing known).
    int PostFor(const QString& topic) const;
    // 0 when none was kept.
    double Zoom() const { return zoom_; }
    bool DarkPage() const { return darkPage_; }
    bool SerifText() const { return serifText_; }

    // `topic` is being read: it becomes the last topic and the most recent one.
    void TopicOpened(const QString& topic);
    void PostShown(const QString& topic, int postIndex);
    void SetZoom(double factor);
    void SetDarkPage(bool dark) {
        darkPageChanged_ = darkPageChanged_ || dark != darkPage_;
        darkPage_ = dark;
    }

    // Merges with the file and writes it now. False when the file could not be written; the
    // first failure of this memory is also said on stderr.
    bool Save();
    // Where the file is.
    QString FileName() const { return path_; }

  private:
    struct Entry {
        QString topic;
        int post = -1;
        qint64 changed = 0;  // when this entry last changed (ms since the epoch; 0: unknown)
    };
    // A settings object on the file as it is now.
    std::unique_ptr<QSettings> Open() const;
    // Reads the file into this memory at start; a broken file is told and ignored.
    void Load();
    // Reads the file into the three values; false when it cannot be read or parsed.
    static bool Read(QSettings& settings, QString& last, qint64& lastChanged,
                     std::vector<Entry>& recent, double& zoom);
    // A time stamp later than every one given before in this process.
    static qint64 Now();

    QString path_;  // empty: the platform's place
    QString last_;
    qint64 lastChanged_ = 0;
    std::vector<Entry> recent_;  // most recent first
    double zoom_ = 0;
    bool zoomChanged_ = false;
    bool failureSaid_ = false;
    bool darkPage_ = false;
    bool darkPageChanged_ = false;  // saved only when this window changed it
    bool serifText_ = false;  // set in the file only ("view/serif-text=true")
};
