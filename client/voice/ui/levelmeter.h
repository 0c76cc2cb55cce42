// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

/// A horizontal level bar (0-100) with the voice activation threshold marked, for
/// the audio setup dialog: green while the level is above the mark, grey below.
class LevelMeter : public QWidget
{
    Q_OBJECT
public:
    explicit LevelMeter(QWidget *parent = nullptr);

    int level() const { return m_level; }
    int threshold() const { return m_threshold; }
    void setLevel(int level);
    void setThreshold(int threshold);
    QSize sizeHint() const override { return {220, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level = 0;
    int m_threshold = 0;
};
