/*
 * Builds a form post body by percent-encoding field values byte by byte.
 */
#include "platform/http/FormBody.h"

AnsiString EncodeFormBody(const std::vector<TFormField>& fields) {
    static const char hex[] = "0123456789ABCDEF";
    AnsiString body;
    for (const TFormField& field : fields) {
        body += field.Name;
        body += '=';
        for (char ch : field.Value) {
            // A plain char may be negative from 0x80 up and would index hex wrongly. Byte 0xE3
            // gives E and 3, hence %E3.
            const auto c = static_cast<unsigned char>(ch);
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
                body += ch;
            } else if (c == ' ') {
                body += '+';
            } else {
                body += '%';
                body += hex[c >> 4];
                body += hex[c & 0x0F];
            }
        }
        body += '&';
    }
    return body;
}
