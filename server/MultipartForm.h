#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// A multipart/form-data body (RFC 7578), read in place: parts point into the body.
struct FormPart
{
    QByteArray name;        // the form field's name, as sent
    bool isFile = false;    // the part carries a filename
    QByteArray contentType; // empty when the part names none
    QByteArrayView data;
};

// True for a Content-Type of multipart/form-data, whatever its parameters.
bool isFormData(QByteArrayView contentType);
// The form's parts, or nullopt when the boundary or the framing is malformed.
std::optional<QList<FormPart>> parseFormData(QByteArrayView contentType, QByteArrayView body);
