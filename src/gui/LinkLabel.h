#pragma once

#include <QLabel>

// A label that acts as a link: coloured, underlined, hand cursor, and a click signal, without
// turning its caption into a real hyperlink. Tab reaches it, and Enter or Space acts as a click.
class TLinkLabel final : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& caption, const QColor& color, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TLinkLabel)
    ~TLinkLabel() override = default;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
