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

    // The wording of the next showing; empty gives the default wording.
    void SetWaitText(const QString& text) { WaitText = text; }

    // The "[取消]" link: abandons the pending request through CancelRequest, which the request starter
    // sets; true when a pending request was abandoned, which is then reported by Cancelled.
    void Label1Click();
    std::function<bool()> CancelRequest;

signals:
    void Cancelled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString WaitText;
};

extern Tfmwait* fmwait;
