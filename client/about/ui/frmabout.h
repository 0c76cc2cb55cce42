// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class CreditsScroller;
class MessagePrompt;
class QTextEdit;

/// frmAbout: a small always-on-top tool window whose credits scroll up one pixel
/// row every 20 ms and which closes itself after the last row. The user can neither
/// scroll, select nor type in the credits. Deletes itself when closed.
class FrmAbout : public QWidget
{
    Q_OBJECT
public:
    /// The credits box's size, pixels; the window is just around it.
    static constexpr QSize CreditsSize{225, 153};

    /// Shows the about box over the credits in `dataFolder`, or, when they are
    /// missing, empty or not the shipped ones, tells `prompt` (program, author, year)
    /// and gives null.
    static FrmAbout *open(const QString &dataFolder, MessagePrompt &prompt);

    ~FrmAbout() override;

    CreditsScroller &scroller() const { return *m_scroller; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit FrmAbout(const QString &creditsPath);
    void scrollTo(int row);

    QTextEdit *m_rtbCredits;
    CreditsScroller *m_scroller;
};
