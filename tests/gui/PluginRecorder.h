#pragma once

#include "numbers/CodeTabPlugin.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// Stands in for the plug-in's guide and page calls of the code tab for as long as it lives, and records them.
class TPluginRecorder final : public TCodeTabPluginCalls {
public:
    struct TCall {
        QString kind; // "GuideInfo", "CloseGuide", "ShowWebUrl" or "HideWebUrl"
        QPointer<QWidget> widget;
        QString text;
        bool flag = false;
    };

    TPluginRecorder() { SetCodeTabPluginCalls(this); }
    ~TPluginRecorder() override { SetCodeTabPluginCalls(nullptr); }
    Q_DISABLE_COPY_MOVE(TPluginRecorder)

    void GuideInfo(QWidget* control, const QString& text) override { calls << TCall{"GuideInfo", control, text}; }
    void CloseGuide() override { calls << TCall{"CloseGuide", nullptr, QString()}; }
    void ShowWebUrl(QWidget* owner, const QString& url) override { calls << TCall{"ShowWebUrl", owner, url}; }
    void HideWebUrl(bool b) override { calls << TCall{"HideWebUrl", nullptr, QString(), b}; }

    // The calls in order, each as "Kind" or "Kind:detail", for comparing whole sequences.
    QStringList Kinds() const {
        QStringList list;
        for (const TCall& c : calls) {
            if (c.kind == QStringLiteral("HideWebUrl"))
                list << c.kind + (c.flag ? QStringLiteral(":1") : QStringLiteral(":0"));
            else if (c.kind == QStringLiteral("GuideInfo"))
                list << c.kind + u':' + (c.widget ? c.widget->objectName() : QStringLiteral("?"));
            else
                list << c.kind;
        }
        return list;
    }
    void Clear() { calls.clear(); }

    QList<TCall> calls;
};
