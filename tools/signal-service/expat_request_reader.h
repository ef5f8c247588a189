#pragma once

#include "soap_wire.h"

#include <QByteArray>

#include <optional>

// The call read by expat, which reads the small bodies clients post at about
// half the cost of QXmlStreamReader. Nothing for whatever it does not read in
// full: a document expat refuses (not well-formed, an encoding it does not
// know), one that is not a call, a second Body, a parameter over its bound.
// The caller then reads it with QXmlStreamReader, whose answer and refusal
// messages stay the reference; whatever both read, they read alike.
[[nodiscard]] std::optional<SoapRequest> readRequestWithExpat(const QByteArray& body,
                                                              qsizetype maxParameterLength);
