#pragma once

#include <QFrame>

// The project tab: the paged, searchable catalogue and the user's favourites.
class Tframepro final : public QFrame {
    Q_OBJECT
public:
    explicit Tframepro(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(Tframepro)
    ~Tframepro() override = default;
};
