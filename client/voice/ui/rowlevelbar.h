// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

/// The small level bar in a voice window row (0-100): green while there is sound, and
/// when the row is muted a grey bar with "stumm" over it.
class RowLevelBar : public QWidget
{
    Q_OBJECT
public:
    explicit RowLevelBar(QWidget *parent = nullptr);

    int level() const { return m_level; }
    bool isMuted() const { return m_muted; }
    void setLevel(int level);
    void setMuted(bool muted);
    QSize sizeHint() const override { return {48, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level = 0;
    bool m_muted = false;
};
