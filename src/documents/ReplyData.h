#pragma once
// How the document composers read the service's replies: the text decoded once
// more, parsed, and its members read by name as text or as numbers.

#include "openapi/OpenApi.h"

#include <QByteArray>
#include <QString>

namespace kova {

// The reply after one more pass of DecodeUnicodeEscapes, parsed. Null when it is
// not JSON. Throws ConversionError on a malformed escape.
Json ParseReply(const QByteArray& replyText);

// "d" of a reply as an object: a JSON text inside a string is parsed. Throws
// KovaError, naming the path and the reply's message when it has one, when the
// reply is not JSON or "d" is missing, null or a text that is not JSON. A "d"
// that is JSON but not an object gives an empty object.
Json ReplyDataObject(const QString& apiPath, const QByteArray& replyText);

// A member's text form (JsonMemberText), an integer, or a float; a missing member
// gives "" / 0. Numbers held in strings are read too; any other value gives 0.
qint64 IntegerMember(const Json& object, const char* member);
double FloatMember(const Json& object, const char* member);
bool HasMember(const Json& object, const char* member);

// A whole number from text; throws ConversionError naming the text otherwise.
qint64 WholeNumberOrThrow(const QString& text);

// A JSON body text of an object.
QByteArray BodyText(const Json& body);

} // namespace kova
