#pragma once

// What every fuzzing program shares: a property that does not hold stops the run with its name and the
// input that broke it (libFuzzer then saves the input as a crash), and inputs are cut into texts.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace brenvik::fuzz {

[[noreturn]] inline void fail(const char* property, const QStringList& inputs) {
    std::fprintf(stderr, "property failed: %s\n", property);
    for (const QString& input : inputs)
        std::fprintf(stderr, "  input: \"%s\"\n", input.toUtf8().toPercentEncoding(" ").constData());
    std::abort();
}

inline void require(bool holds, const char* property, const QStringList& inputs) {
    if (!holds)
        fail(property, inputs);
}

// The input as UTF-8 text; invalid sequences become U+FFFD, as they would reaching a text box.
inline QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input cut at every byte 0x00 into at least 'count' texts (missing ones are empty), so a seed file
// stays readable: "SYSADM\0pw\0VAZERIV".
inline QStringList texts(const uint8_t* data, size_t size, int count) {
    QStringList parts;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            parts << text(data + start, i - start);
            start = i + 1;
        }
    }
    while (parts.size() < count)
        parts << QString();
    return parts;
}

} // namespace brenvik::fuzz

#include <QDate>

namespace brenvik::fuzz {

// The one written form of a date the system accepts, checked character by character: DD-MM-YYYY in
// ASCII digits, naming a real day.
inline bool isDdMmYyyyDay(const QString& text) {
    if (text.size() != 10)
        return false;
    for (int i = 0; i < 10; ++i) {
        const char16_t c = text[i].unicode();
        const bool ok = (i == 2 || i == 5) ? c == u'-' : (c >= u'0' && c <= u'9');
        if (!ok)
            return false;
    }
    auto number = [&](int from, int count) {
        int value = 0;
        for (int i = from; i < from + count; ++i)
            value = value * 10 + (text[i].unicode() - u'0');
        return value;
    };
    return QDate(number(6, 4), number(3, 2), number(0, 2)).isValid();
}

} // namespace brenvik::fuzz
