#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>

// The busy overlay shown over the main window while one of its requests is pending.
class Tfmwait final : public QWidget {
    Q_OBJECT
public:
    explicit Tfmwait(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(Tfmwait)
    ~Tfmwait() override = default;

    QLabel* Panel1 = nullptr;
    QLabel* Label1 = nullptr;

    // The "[取消]" link: abandons the pending request through CancelRequest, which the main window
    // sets; true when a pending request was abandoned.
    void Label1Click();
    std::function<bool()> CancelRequest;

protected:
    void showEvent(QShowEvent* event) override;
};

extern Tfmwait* fmwait;
