#pragma once
// How the service's JSON values are read as text and as numbers. Shared by the
// order table, the goods catalogue and the shop list, so that "read as text" means
// the same everywhere.

#include "i18n/NumberText.h"
#include "openapi/OpenApi.h"

#include <QString>

namespace kova {

// Text form of a JSON value: a string as it stands, an integer in decimal, a float
// in the shortest general form with at most 15 significant digits, true/false,
// null the empty text, an object or array its JSON text.
QString JsonValueText(const Json& value);

// The member's text form; a missing member (or a value that is not an object)
// gives the empty text.
QString JsonMemberText(const Json& object, const char* member);

} // namespace kova
