#include "platform/HttpEngine.h"

#include "platform/HttpTransfer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using TRequestId = THttpEngine::TRequestId;

// With nothing to do the worker sleeps in curl this long before it looks again; any request or cancel wakes it
// at once.
constexpr int IdleWaitMs = 60 * 60 * 1000;
// Easy handles kept for reuse; more are freed as their transfers end.
constexpr size_t MaxIdleHandles = 64;
// Idle kept-alive connections the multi handle keeps in its cache, over all servers.
constexpr long MaxCachedConnections = 2 * THttpEngine::MaxHostConnections;

std::atomic<quint64> FinishedCount{0};
std::atomic<quint64> HandoverCount{0};
std::atomic<int> InFlightCount{0};
std::atomic<int> IdleHandleCount{0};

struct TCommand {
    enum TKind { Add, Cancel, Stop } kind = Add;
    TRequestId id = 0;
    THttpRequest request;
};

struct TFinished {
    TRequestId id = 0;
    THttpResponse response;
};

// What the worker thread and the main thread share. Everything below mutex is guarded by it; the rest belongs
// to the worker thread alone.
class TWorker final {
public:
    TWorker() = default;
    Q_DISABLE_COPY_MOVE(TWorker)

    void Run();
    // Queues a command and wakes the worker (from any thread).
    void Post(TCommand command);
    // Takes what the worker has finished; the next finished reply posts a new hand-over.
    std::vector<TFinished> TakeFinished();
    // Hand-overs go to receiver, a main-thread object, until Detach().
    void Attach(QObject* receiver);
    // Stops posting hand-overs to the main thread (the receiver is about to go).
    void Detach();
    bool WaitUntilEnded(int timeoutMs);

private:
    struct TActive {
        TRequestId id = 0;
        std::unique_ptr<THttpTransfer> transfer;
    };

    CURL* TakeHandle();
    void Recycle(CURL* easy);
    void Add(TCommand& command, std::vector<TFinished>& done);
    void Remove(TRequestId id);
    void HandOver(std::vector<TFinished>& done);
    void CleanUp();

    std::mutex mutex_;
    std::condition_variable endedSignal_;
    std::vector<TCommand> commands_;
    std::vector<TFinished> outbox_;
    bool handoverPosted_ = false;
    bool ended_ = false;
    CURLM* multi_ = nullptr; // set while curl_multi_wakeup may be called on it
    QObject* receiver_ = nullptr;

    // The worker thread's own.
    CURLM* own_ = nullptr;
    std::unordered_map<TRequestId, TActive> active_;
    std::unordered_map<CURL*, TRequestId> byHandle_;
    std::vector<CURL*> idle_;
};

void TWorker::Post(TCommand command) {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
    if (multi_ != nullptr) {
        curl_multi_wakeup(multi_);
    }
}

std::vector<TFinished> TWorker::TakeFinished() {
    std::vector<TFinished> taken;
    std::lock_guard lock(mutex_);
    taken.swap(outbox_);
    handoverPosted_ = false;
    return taken;
}

void TWorker::Attach(QObject* receiver) {
    std::lock_guard lock(mutex_);
    receiver_ = receiver;
}

void TWorker::Detach() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
    outbox_.clear();
}

bool TWorker::WaitUntilEnded(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return endedSignal_.wait_for(lock, std::chrono::milliseconds(qMax(0, timeoutMs)), [this] { return ended_; });
}

CURL* TWorker::TakeHandle() {
    if (idle_.empty()) {
        return curl_easy_init();
    }
    CURL* easy = idle_.back();
    idle_.pop_back();
    IdleHandleCount = static_cast<int>(idle_.size());
    return easy;
}

void TWorker::Recycle(CURL* easy) {
    if (idle_.size() >= MaxIdleHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    // A reset handle keeps nothing of the last request's options; connections live in the multi handle.
    curl_easy_reset(easy);
    idle_.push_back(easy);
    IdleHandleCount = static_cast<int>(idle_.size());
}

void TWorker::Add(TCommand& command, std::vector<TFinished>& done) {
    command.request.progress = nullptr;
    auto transfer = std::make_unique<THttpTransfer>(std::move(command.request));
    CURL* easy = TakeHandle();
    QString error;
    if (easy == nullptr) {
        error = QStringLiteral("the HTTP client could not be created");
    } else if (!transfer->Setup(easy, error)) {
        Recycle(easy);
    } else if (curl_multi_add_handle(own_, easy) != CURLM_OK) {
        error = QStringLiteral("the request could not be queued");
        Recycle(easy);
    } else {
        byHandle_[easy] = command.id;
        active_[command.id] = TActive{command.id, std::move(transfer)};
        return;
    }
    TFinished failed;
    failed.id = command.id;
    failed.response.error = error;
    done.push_back(std::move(failed));
}

void TWorker::Remove(TRequestId id) {
    for (auto it = byHandle_.begin(); it != byHandle_.end(); ++it) {
        if (it->second == id) {
            CURL* easy = it->first;
            // Removing an unfinished transfer closes its connection, so nothing of it is left in curl.
            curl_multi_remove_handle(own_, easy);
            byHandle_.erase(it);
            active_.erase(id);
            Recycle(easy);
            return;
        }
    }
}

void TWorker::HandOver(std::vector<TFinished>& done) {
    const auto count = static_cast<quint64>(done.size());
    std::lock_guard lock(mutex_);
    FinishedCount += count;
    if (receiver_ == nullptr) {
        done.clear();
        return;
    }
    for (TFinished& finished : done) {
        outbox_.push_back(std::move(finished));
    }
    done.clear();
    // One event carries nothing but the wake-up; the replies wait in the outbox, and while an earlier event is
    // still queued the main thread will take these with it.
    if (!handoverPosted_) {
        handoverPosted_ = true;
        ++HandoverCount;
        QCoreApplication::postEvent(receiver_, new QEvent(QEvent::User));
    }
}

void TWorker::Run() {
    InitCurlOnce();
    own_ = curl_multi_init();
    if (own_ != nullptr) {
        curl_multi_setopt(own_, CURLMOPT_MAX_HOST_CONNECTIONS, THttpEngine::MaxHostConnections);
        curl_multi_setopt(own_, CURLMOPT_MAXCONNECTS, MaxCachedConnections);
    }
    {
        std::lock_guard lock(mutex_);
        multi_ = own_;
    }
    bool stop = false;
    std::vector<TFinished> done;
    while (!stop) {
        std::vector<TCommand> commands;
        {
            std::lock_guard lock(mutex_);
            commands.swap(commands_);
        }
        for (TCommand& command : commands) {
            if (command.kind == TCommand::Stop) {
                stop = true;
            } else if (own_ == nullptr && command.kind == TCommand::Add) {
                TFinished failed;
                failed.id = command.id;
                failed.response.error = QStringLiteral("the HTTP client could not be created");
                done.push_back(std::move(failed));
            } else if (command.kind == TCommand::Add) {
                Add(command, done);
            } else {
                Remove(command.id);
            }
        }
        if (stop) {
            break;
        }
        if (own_ != nullptr && !active_.empty()) {
            int running = 0;
            curl_multi_perform(own_, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(own_, &queued)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;
                auto handle = byHandle_.find(easy);
                if (handle == byHandle_.end()) {
                    continue;
                }
                const TRequestId id = handle->second;
                byHandle_.erase(handle);
                auto found = active_.find(id);
                TFinished finished;
                finished.id = id;
                finished.response = found->second.transfer->Finish(easy, result, true);
                curl_multi_remove_handle(own_, easy);
                active_.erase(found);
                Recycle(easy);
                done.push_back(std::move(finished));
            }
        }
        InFlightCount = static_cast<int>(active_.size());
        if (!done.empty()) {
            HandOver(done);
        }
        if (own_ == nullptr) {
            // Without a multi handle nothing can wake this thread but the queue; it only fails requests.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        curl_multi_poll(own_, nullptr, 0, IdleWaitMs, nullptr);
    }
    CleanUp();
}

void TWorker::CleanUp() {
    for (auto& [easy, id] : byHandle_) {
        curl_multi_remove_handle(own_, easy);
        curl_easy_cleanup(easy);
    }
    byHandle_.clear();
    active_.clear();
    for (CURL* easy : idle_) {
        curl_easy_cleanup(easy);
    }
    idle_.clear();
    InFlightCount = 0;
    IdleHandleCount = 0;
    {
        std::lock_guard lock(mutex_);
        multi_ = nullptr;
    }
    if (own_ != nullptr) {
        curl_multi_cleanup(own_);
    }
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    endedSignal_.notify_all();
}

// The main thread's side: the handlers of the requests still wanted and the receiver of the hand-overs.
class TEngine;

// A main-thread object whose queued events each run one step of the engine. It never looks at the event: the
// event was made on the worker thread, outside anything a race detector can see through Qt.
class TReceiver final : public QObject {
public:
    TReceiver(TEngine& engine, void (TEngine::*step)()) : engine_(engine), step_(step) {}
    Q_DISABLE_COPY_MOVE(TReceiver)
    ~TReceiver() override = default;

    static void Wake(QObject* receiver) { QCoreApplication::postEvent(receiver, new QEvent(QEvent::User)); }

protected:
    void customEvent(QEvent*) override { (engine_.*step_)(); }

private:
    TEngine& engine_;
    void (TEngine::*step_)();
};

class TEngine final {
public:
    TEngine() = default;
    ~TEngine() { Shutdown(2000); }
    Q_DISABLE_COPY_MOVE(TEngine)

    TRequestId Submit(THttpRequest request, THttpEngine::TReplyHandler onReply) {
        Q_ASSERT(QCoreApplication::instance() == nullptr ||
                 QThread::currentThread() == QCoreApplication::instance()->thread());
        if (!worker_) {
            worker_ = std::make_shared<TWorker>();
            receiver_ = std::make_unique<TReceiver>(*this, &TEngine::TakeHandover);
            drainReceiver_ = std::make_unique<TReceiver>(*this, &TEngine::Drain);
            worker_->Attach(receiver_.get());
            thread_ = std::thread([worker = worker_] { worker->Run(); });
        }
        const TRequestId id = nextId_++;
        waiting_[id] = std::move(onReply);
        TCommand command;
        command.kind = TCommand::Add;
        command.id = id;
        command.request = std::move(request);
        worker_->Post(std::move(command));
        return id;
    }

    void Cancel(TRequestId id) {
        if (waiting_.erase(id) == 0 || !worker_) {
            return;
        }
        TCommand command;
        command.kind = TCommand::Cancel;
        command.id = id;
        worker_->Post(std::move(command));
    }

    bool Shutdown(int timeoutMs) {
        waiting_.clear();
        ready_.clear();
        if (!worker_) {
            return true;
        }
        worker_->Detach();
        TCommand stop;
        stop.kind = TCommand::Stop;
        worker_->Post(std::move(stop));
        // Deleting the receiver also drops a hand-over event still queued for it; a handler that shuts the engine
        // down runs inside one of the receiver's events, so then it goes later.
        if (delivering_ > 0) {
            receiver_.release()->deleteLater();
            drainReceiver_.release()->deleteLater();
        } else {
            receiver_.reset();
            drainReceiver_.reset();
        }
        drainPosted_ = false;
        const bool ended = worker_->WaitUntilEnded(timeoutMs);
        if (ended) {
            thread_.join();
        } else {
            thread_.detach(); // it holds its own share of the worker and ends when curl lets it
        }
        worker_.reset();
        return ended;
    }

    void TakeHandover() {
        if (!worker_) {
            return;
        }
        for (TFinished& finished : worker_->TakeFinished()) {
            ready_.push_back(std::move(finished));
        }
        Drain();
    }

    void Drain() {
        ++delivering_;
        struct TLeave {
            int& depth;
            ~TLeave() { --depth; }
        } leave{delivering_};
        drainPosted_ = false;
        while (!ready_.empty()) {
            TFinished finished = std::move(ready_.front());
            ready_.pop_front();
            auto found = waiting_.find(finished.id);
            if (found == waiting_.end()) {
                continue; // cancelled after the worker had finished it
            }
            THttpEngine::TReplyHandler handler = std::move(found->second);
            waiting_.erase(found);
            // A handler that waits in a nested event loop (a message box) must not hold back the rest of the
            // batch: a queued reminder lets that loop hand them out.
            if (!ready_.empty() && !drainPosted_ && drainReceiver_) {
                drainPosted_ = true;
                TReceiver::Wake(drainReceiver_.get());
            }
            handler(std::move(finished.response));
        }
    }

    THttpEngine::TStats Stats() const {
        THttpEngine::TStats stats;
        stats.running = worker_ != nullptr;
        stats.inFlight = InFlightCount.load();
        stats.finished = FinishedCount.load();
        stats.handovers = HandoverCount.load();
        stats.idleHandles = IdleHandleCount.load();
        return stats;
    }

private:
    std::shared_ptr<TWorker> worker_;
    std::thread thread_;
    std::unique_ptr<TReceiver> receiver_;      // the worker's hand-overs
    std::unique_ptr<TReceiver> drainReceiver_; // the rest of a batch after a handler's nested event loop
    std::unordered_map<TRequestId, THttpEngine::TReplyHandler> waiting_;
    std::deque<TFinished> ready_;
    bool drainPosted_ = false;
    int delivering_ = 0;
    TRequestId nextId_ = 1;
};

TEngine& Engine() {
    static TEngine engine;
    return engine;
}

} // namespace

THttpEngine::TRequestId THttpEngine::Submit(THttpRequest request, TReplyHandler onReply) {
    return Engine().Submit(std::move(request), std::move(onReply));
}

void THttpEngine::Cancel(TRequestId id) {
    Engine().Cancel(id);
}

bool THttpEngine::Shutdown(int timeoutMs) {
    return Engine().Shutdown(timeoutMs);
}

THttpEngine::TStats THttpEngine::Stats() {
    return Engine().Stats();
}
