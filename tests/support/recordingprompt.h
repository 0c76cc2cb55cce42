// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/core/messageprompt.h"

#include <QList>
#include <QString>

/// Records the message boxes instead of showing them.
class RecordingPrompt : public MessagePrompt
{
public:
    struct Told
    {
        QString text;
        Icon icon;
    };
    // Returns at once, so the code under test runs on as though the box had been dismissed.
    void tell(const QString &text, Icon icon) override { told.append(Told{text, icon}); }
    QStringList texts() const
    {
        QStringList list;
        for (const Told &t : told)
            list << t.text;
        return list;
    }
    // Kept in call order; nothing in this class empties it.
    QList<Told> told;
};
