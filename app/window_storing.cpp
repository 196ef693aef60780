/*
 * Stores one window load into the library from the load's worker thread. StoringFollower's maker
 * waits for the window library to open, then builds a TWindowStoring with its own connection. Wrap
 * puts recording steps in front of the load's page getter and hooks and collects the first page's
 * details. Published hands each newly published slice of replies to TPageStorer, and LoadEnded
 * finishes, indexes and shrinks a complete load. What is learnt, and any refusal, goes back to the
 * TWindowLibrary on the main thread.
 */
#include "app/window_storing.h"

#include <utility>

#include "app/window_library.h"
#include "library/library_file.h"
#include "library/post_index.h"
#include "markup/post_markup.h"

TWindowStoring::TWindowStoring(const std::string& path, std::string address, TReports reports)
    : reports_(std::move(reports)) {
    first_.TypedAddress = std::move(address);
    // If opening fails, the refusal is reported and library_ stays null. The storer is still
    // built, but Wrap then leaves the load untouched.
    try {
        library_ = std::make_unique<TLibrary>(OpenLibrary(path).Db);
    } catch (const std::exception& e) {
        if (reports_.Refused) {
            reports_.Refused(e.what());
        }
    }
    storer_ = std::make_unique<TPageStorer>(library_.get(), path);
}

void TWindowStoring::Wrap(TPageGetter& get, TTopicLoaderHooks& hooks,
                          std::function<std::string()> lastAddress) {
    if (library_ == nullptr) {
        return;
    }
    get = [this, get = std::move(get),
           lastAddress = std::move(lastAddress)](const std::string& address) {
        TPageBody page = get(address);
        // Only the first fetched body fills in the first page. Key comes from lastAddress when one
        // is given, otherwise from the address asked for.
        if (firstBody_) {
            firstBody_ = false;
            first_.Key = lastAddress ? lastAddress() : address;
            first_.PageAddress = address;
            first_.Title = PageTitle(page.Bytes);
        }
        return page;
    };
    // Each hook records what storing needs and then calls the hook it replaced, so the window's
    // own steps still run.
    hooks.StarterFound = [this, next = std::move(hooks.StarterFound)](const std::string& url,
                                                                      const std::string& name) {
        first_.StarterUrl = url;
        first_.StarterName = name;
        if (next) {
            next(url, name);
        }
    };
    hooks.ShowStarterPost =
        [this, next = std::move(hooks.ShowStarterPost)](const std::string& firstPost) {
            first_.FirstPost = firstPost;
            if (next) {
                next(firstPost);
            }
        };
    hooks.PageFetched = [this, next = std::move(hooks.PageFetched)](const std::string& address) {
        // pending_ marks a fetched page waiting for its publish. A give-up clears it, so the next
        // publish has nothing new to store.
        pending_ = address;
        if (next) {
            next(address);
        }
    };
    hooks.PageGaveUp = [this, next = std::move(hooks.PageGaveUp)](const std::string& address,
                                                                  const std::string& reason) {
        pending_.clear();
        incomplete_ = true;
        if (next) {
            next(address, reason);
        }
    };
    hooks.PageCutShort = [this, next = std::move(hooks.PageCutShort)](const std::string& address) {
        incomplete_ = true;
        if (next) {
            next(address);
        }
    };
    hooks.PublishPosts =
        [this, next = std::move(hooks.PublishPosts)](const std::shared_ptr<TPostList>& posts) {
            Published(posts);
            if (next) {
                next(posts);
            }
        };
    hooks.LoadEnded = [this, next = std::move(hooks.LoadEnded)] {
        // Only a load whose first page was stored, and none of whose pages gave up or came short,
        // is ended. Errors from indexing or shrinking are reported rather than thrown.
        if (firstStored_ && !incomplete_) {
            storer_->End();
            if (const std::optional<std::int64_t> id = storer_->TopicId()) {
                try {
                    // What the load stored becomes searchable in a few large transactions.
                    IndexStoredPosts(library_->Db());
                    library_->Shrink(*id);
                } catch (const std::exception& e) {
                    if (reports_.Refused) {
                        reports_.Refused(e.what());
                    }
                }
            }
            TellNewMessages();
        }
        if (next) {
            next();
        }
    };
}

void TWindowStoring::Published(const std::shared_ptr<TPostList>& posts) {
    const auto count = static_cast<std::size_t>(posts->Count());
    std::vector<std::string> replies;
    // Replies from storedReplies_ onwards are new. With 30 stored and a list of 63, indices 30 to
    // 62 go out together.
    for (std::size_t i = storedReplies_; i < count; ++i) {
        replies.push_back(posts->At(static_cast<int>(i)));
    }
    const std::vector<std::string_view> views(replies.begin(), replies.end());
    if (!firstStored_) {
        // A page without a starter or an opening post is no topic: nothing of it is stored.
        if (first_.StarterName.empty() || first_.FirstPost.empty() || firstBody_) {
            return;
        }
        firstStored_ = true;
        storer_->FirstPage(first_, &views);
        if (const std::optional<std::int64_t> id = storer_->TopicId(); id && reports_.Stored) {
            reports_.Stored({first_.Key, first_.TypedAddress}, *id);
        }
    } else if (!pending_.empty()) {
        // Pages after the first are numbered from 1 upwards.
        storer_->Page(nextNumber_++, pending_, views);
    } else {
        return;  // nothing new: a page that gave up
    }
    pending_.clear();
    storedReplies_ = count;
    TellNewMessages();
}

void TWindowStoring::TellNewMessages() {
    const std::vector<std::string> messages = storer_->Messages();
    // messagesTold_ counts the storer messages already reported, so each one is passed on only
    // once.
    for (; messagesTold_ < messages.size(); ++messagesTold_) {
        if (reports_.Refused) {
            reports_.Refused(messages[messagesTold_]);
        }
    }
}

TLoadFollowerMaker StoringFollower(TWindowLibrary& library, std::string address) {
    return [path = library.Path(), address = std::move(address), main = library.MainThread(),
            opened = library.Opened(), window = &library]() -> std::unique_ptr<TLoadFollower> {
        // get waits on the worker until the window library has opened, so this connection opens
        // after any schema update.
        if (!opened.get()) {
            return nullptr;  // said once already; the load goes on without storing
        }
        TWindowStoring::TReports reports;
        // `window` is reached only on the main thread, and only while it lives.
        reports.Stored = [main, window](std::vector<std::string> addresses, std::int64_t id) {
            main->Run(
                [window, addresses = std::move(addresses), id] { window->Learn(addresses, id); });
        };
        reports.Refused = [main, window](std::string reason) {
            main->Run([window, reason = std::move(reason)] { window->Refused(reason); });
        };
        return std::make_unique<TWindowStoring>(path, address, std::move(reports));
    };
}
