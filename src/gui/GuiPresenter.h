#pragma once

#include "core/Global.h"

// The desktop presenter: top-most message boxes and the desktop's URL handler.
class TGuiPresenter final : public TPresenter {
public:
    TGuiPresenter() = default;
    Q_DISABLE_COPY_MOVE(TGuiPresenter)
    ~TGuiPresenter() override = default;

    int ShowMsg(const QString& text, const QString& caption, int kind) override;
    void OpenUrl(const QString& url) override;
};
