// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

class QTextDocument;

/// The JSON view of a document that rtfconv prints and tests compare:
/// {"paragraphs":[{"runs":[{"text","font","size","colour","bold","italic","underline",
/// "strike"} or {"image":{"width","height"}}, …]}, …]}. Sizes are points, image sizes
/// pixels as shown, colours "#rrggbb" (text without a colour of its own is black).
namespace DocumentJson {

QByteArray toJson(const QTextDocument &document);

}
