#pragma once
// tovalin-export's loads stored in the library as they go: the export's own recorder runs the
// load, and this follows it through its getter and its progress, storing each page in its own
// transaction. An export is a whole load: every page it fetched replaces the stored one.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "export/topic_export.h"
#include "library/library.h"
#include "library/page_storer.h"

class TExportStoring {
  public:
    // `library` may be null: nothing is stored.
    TExportStoring(TLibrary* library, std::string libraryName, std::string address);

    // Set before the load starts.
    void Attach(const TExportRecorder* recorder) { recorder_ = recorder; }
    // The getter the load uses, watched: where the first body came from (after redirects, as
    // `lastAddress` tells) and which address each body answered.
    TPageGetter Watch(TPageGetter get, std::function<std::string()> lastAddress);
    // Told by the export's progress after every page, on the load's thread.
    void Published(std::size_t pages);
    // After a load that ran to its end (not after a signal: its thread may still run).
    // Returns the lines to tell: storing that stopped, topics dropped for the size limit.
    std::vector<std::string> Finish(const TTopicExport& topic);
    // The lines to tell when the load was stopped.
    std::vector<std::string> Messages() const { return storer_.Messages(); }

  private:
    TLibrary* library_;
    std::string address_;
    const TExportRecorder* recorder_ = nullptr;
    TPageStorer storer_;
    std::string key_;
    std::string lastBody_;  // the address whose body came last
    std::size_t pages_ = 0;
    std::size_t stored_ = 0;
    bool refused_ = false;
};
