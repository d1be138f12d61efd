// The exception classes through which errors travel in the system. Every error carries one
// message text (Windows-1252); the kind tells who raised it.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/core/Cp1252.h"

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : FMessage(std::move(message)) {}
    const AnsiString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    AnsiString FMessage;
};

// A value that cannot be converted (text to number, variant to a type, a field's value).
class EConvertError : public Exception {
    using Exception::Exception;
};
// A variant holding a value of a kind that the operation cannot take.
class EVariantError : public Exception {
    using Exception::Exception;
};
// Errors of datasets, fields, parameters and indexes.
class EDatabaseError : public Exception {
    using Exception::Exception;
};
// Errors reported by the Firebird client library.
class EIBError : public EDatabaseError {
    using EDatabaseError::EDatabaseError;
};
// Errors of the HTTP client (connection failures, non-success replies).
class EHttpError : public Exception {
    using Exception::Exception;
};
// Errors of inflating a compressed stream.
class EDecompressionError : public Exception {
    using Exception::Exception;
};

// Replaces the first "%s" of a message pattern with the argument (the system's messages hold
// one placeholder at most).
AnsiString FormatMessage(const AnsiString& pattern, const AnsiString& arg);
