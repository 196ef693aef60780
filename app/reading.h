#pragma once
// The reader's companions of the topic handlers: the status line, remembered reading, the
// window-wide step keys and the zoom. The topic handlers call in at three points (a load
// starts, a post was rendered, a step forward found the end); the rest is unit1_reading.cpp.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "app/reading_memory.h"
#include "app/status_line.h"
#include "topic/load_waits.h"

class TForm1;
struct TTopicLoaderHooks;

// Per window: what the status line and the memory need to know about the load on display.
class TReading : public QObject {
    Q_OBJECT
  public:
    explicit TReading(TForm1* window);

    TForm1* window;
    TReadingStatus status;
    std::unique_ptr<TReadingMemory> memory;
    // Which load the window follows: reports of an older one are not shown.
    int loadSerial = 0;
    QString topic;            // the address the current load started from
    std::string openingPost;  // for Home
    bool openingShown = false;
    bool published = false;  // the window's list is this load's own
    int restorePost = -1;    // the post to show again once the load has it (-1: none)
    int storedCount = -1;    // a stored topic's replies while its list is being read (-1: none)
    QTimer saveSoon;         // steps are saved in batches, not one file write per step

    // How long loads wait for the site (the named limits, or shorter ones a test asks for).
    TLoadWaits waits;

    // Puts the status on the label now.
    void ShowStatus();
    // Writes the memory now; the first failure is said on the status line.
    void Save();
    // A try of the page being loaded begins; the line then counts the seconds it waits.
    void TryStarted(int attempt);
    // The page being loaded has come or gone: no more counting.
    void PageSettled();
    // The same for a load's progress (pages and posts so far), which changes many times a
    // second: shown at most every so often, the latest text always shown in the end.
    void ShowProgress();

  private:
    QElapsedTimer shownAt_;  // when the label last changed
    QTimer progressSoon_;
    QElapsedTimer pageWait_;  // since the first try of the page being loaded
    QTimer waitClock_;        // ticks the seconds on the line while a page waits
    bool saveFailureSaid_ = false;
};

// The waits of the window's loads: kReadSilenceLimit and kPageWaitLimit, each divided by
// TOVALIN_TEST_WAIT_DIVISOR when that is set (a hook for tests, which cannot wait two minutes).
TLoadWaits WindowLoadWaits();

// A load starts from the address box: the status line and the memory follow it.
void AttachReading(TForm1* window, TTopicLoaderHooks& steps);
// The topic's title in the window's title (task bar, window list) and as the status line's
// tooltip; none while a load has not read its first page.
void ShowTopicTitle(TForm1* window, const QString& title);
// A stored topic's post is shown while its list is still being read (a moment): steps wait.
bool StoredListPending(const TForm1* window);
// A post was rendered (PostIndex names it).
void ReadingShown(TForm1* window);
// A step forward was refused at the last post.
void ReadingEndReached(TForm1* window);
