// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/userprompt.h"

#include <QStringList>
#include <QVariantList>
#include <utility>

/// Answers the server's questions from a script, in order, at once. Each answer is
/// a QString (text), an invalid QVariant (cancel) or a bool (Yes/No); every question
/// and message is recorded.
class ScriptedPrompt : public UserPrompt
{
public:
    QVariantList answers;
    QStringList asked; ///< every question's or message's text, in order
    QList<Icon> icons;
    /// Set: the next text question stays open in `heldText` until the test answers it.
    bool holdText = false;
    std::function<void(std::optional<QString>)> heldText;

    void askText(const QString &, const QString &label, bool,
                 std::function<void(std::optional<QString>)> answer) override
    {
        asked << label;
        icons << Icon::None;
        if (std::exchange(holdText, false)) {
            heldText = std::move(answer);
            return;
        }
        const QVariant next = answers.isEmpty() ? QVariant() : answers.takeFirst();
        answer(next.isValid() ? std::optional<QString>(next.toString()) : std::nullopt);
    }
    void askYesNo(const QString &text, Icon icon, std::function<void(bool)> answer) override
    {
        asked << text;
        icons << icon;
        answer(!answers.isEmpty() && answers.takeFirst().toBool());
    }
    void tell(const QString &text, Icon icon, std::function<void()> done) override
    {
        asked << text;
        icons << icon;
        done();
    }
};
