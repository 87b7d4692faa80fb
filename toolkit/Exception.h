#pragma once

#include <QString>
#include <exception>

namespace toolkit {

// The error that handlers let escape; its message ends up in the error box.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : Message(std::move(message)), utf8_(Message.toUtf8()) {}
    const char* what() const noexcept override { return utf8_.constData(); }

    const QString Message;

private:
    QByteArray utf8_;
};

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

} // namespace toolkit
