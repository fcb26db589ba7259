#pragma once

#include "core/Global.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <functional>

// Answers message boxes in tests and records everything shown or opened.
class TTestPresenter final : public TPresenter {
public:
    struct TShown {
        QString text;
        QString caption;
        int kind = 0;
    };

    TTestPresenter() { SetPresenter(this); }
    ~TTestPresenter() override { SetPresenter(nullptr); }
    Q_DISABLE_COPY_MOVE(TTestPresenter)

    int ShowMsg(const QString& text, const QString& caption, int kind) override {
        if (kind < 1 || kind > 4)
            return 0;
        shown << TShown{text, caption, kind};
        if (onShow)
            onShow(text);
        if (kind != 4)
            return 0;
        return answers.isEmpty() ? 2 : answers.dequeue();
    }
    void OpenUrl(const QString& url) override { opened << url; }
    // Tips are kept apart from boxes: a tip turned into a box that waits for a click is a fault.
    void ShowTip(const QString& text, bool center, int ms) override {
        tips << TTip{text, center, ms};
        if (onTip)
            onTip(text);
    }

    struct TTip {
        QString text;
        bool center = false;
        int ms = 0;
    };
    QStringList TipTexts() const {
        QStringList texts;
        for (const auto& t : tips)
            texts << t.text;
        return texts;
    }

    QStringList Texts() const {
        QStringList texts;
        for (const auto& s : shown)
            texts << s.text;
        return texts;
    }
    void Clear() {
        shown.clear();
        opened.clear();
        tips.clear();
    }

    QList<TShown> shown;
    QList<TTip> tips;
    QStringList opened;
    QQueue<int> answers;                        // answers to kind-4 questions; Cancel (2) when empty
    std::function<void(const QString&)> onShow; // runs while the "box" is open
    std::function<void(const QString&)> onTip;  // runs while the tip is up, as a box without the plug-in waits
};
