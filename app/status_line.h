#pragma once
// What the status line under the caption says about the reading: whether pages are still
// loading (which page, which try, how long it has waited of how long it may), which post of how
// many is shown, that the last one was reached, why a load gave up and what the reader can do
// about it. Plain state in, one line of text out (UTF-8); the window puts it on its label.

#include <string>

class TReadingStatus {
  public:
    // A new load begins: everything said about the one before goes.
    void LoadStarted();
    // One more page of the load arrived.
    void PageFetched();
    // A page could not be had after every repeat; reason is "ClassName: message".
    void PageGaveUp(const std::string& reason);
    // A try of the page being loaded begins (1 for the first).
    void TryStarted(int attempt);
    // The page being loaded has waited `seconds` so far, of at most `limitSeconds`.
    void Waited(int seconds, int limitSeconds);
    // Before any load: the box holds the topic read last, which Enter resumes at `postIndex`.
    void ResumeOffered(int postIndex);
    // The reading memory could not be written.
    void SaveFailed();
    // A page gave more fragments than a page can and the rest were dropped.
    void PageMalformed();
    // A page came short of the length its server announced.
    void PageCutShort();
    // The opening post is on display; topicFound is false when its page named no starter.
    void OpeningShown(bool topicFound);
    // The load has read its last page.
    void LoadEnded();
    // The post on display (-1: the opening post) and the number of posts after the opening one.
    void Showing(int postIndex, int listCount);
    // The next post was asked for on the last one there is.
    void EndReached();

    // The stored copy of a topic is on display, as fetched at `when` (the reader's local time);
    // its new pages are being asked for.
    void StoredShown(const std::string& when);
    // The stored topic's refresh came back: `gained` new posts joined the list.
    void RefreshGained(int gained);
    // The refresh failed for `reason` ("ClassName: message"); the stored copy stays.
    void RefreshFailed(const std::string& reason);
    // The address no longer gives a topic page; the stored copy stays.
    void RefreshFoundNoTopic();
    // The site asked to be left alone until `when` (the reader's local time): not asked now.
    void RefreshPaused(const std::string& when);

    std::string Text() const;
    // The load found nothing to read: its first page gave up or is no topic page.
    bool FoundNothing() const;

  private:
    bool loading_ = false;
    int pagesDone_ = 0;  // fetched or given up
    int attempt_ = 1;    // of the page being loaded
    int waited_ = 0;     // seconds the page being loaded has waited
    int waitLimit_ = 0;
    int resumeAt_ = -2;  // the post Enter resumes at; -2: no offer
    bool saveFailed_ = false;
    bool firstPageFailed_ = false;
    int pagesMalformed_ = 0;
    int pagesCutShort_ = 0;
    std::string failure_;  // the first page that gave up, in words
    bool notATopic_ = false;
    bool opening_ = false;  // something of this load is on display
    int postIndex_ = -1;
    int listCount_ = 0;
    bool endReached_ = false;
    std::string storedAt_;  // the stored copy's time, while it is what is shown
    bool refreshing_ = false;
    int gained_ = -1;  // -1: no refresh came back
    std::string refreshFailure_;
};

// A loader's failure reason in the reader's words, "连接被拒绝" for a refused connection, say.
std::string FailureWords(const std::string& reason);
// What the reader can try after that failure, "检查地址后按 Enter 重试" for a host not found.
std::string FailureAdvice(const std::string& reason);
