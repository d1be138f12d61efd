// Hand-made data packets for the exchange tests, in both forms, and zlib compression of a reply.
#pragma once

#include <zlib.h>

#include <string>

namespace packets {

// Three columns (ID i4, NAME string 20, DT date) and two rows; NAME of the second row is NULL.
inline const std::string kXml =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"DT\" fieldtype=\"date\"/></FIELDS><PARAMS/></METADATA><ROWDATA>"
    "<ROW ID=\"1\" NAME=\"Apple\" DT=\"20240115\"/><ROW ID=\"2\" DT=\"20240229\"/></ROWDATA></DATAPACKET>";

// The same content in the binary form.
inline const std::string kBinary =
    std::string("\x96\x19\xE0\xBD\x01\x00\x00\x00\x18\x00\x00\x00\x03\x00\x02\x00"
                "\x00\x00\x03\x00\x00\x00\x49\x00\x02\x49\x44\x04\x00\x01\x00\x00"
                "\x00\x00\x00\x04\x4E\x41\x4D\x45\x01\x00\x49\x00\x00\x00\x01\x00"
                "\x05\x57\x49\x44\x54\x48\x02\x00\x02\x00\x14\x00\x02\x44\x54\x04"
                "\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x05"
                "\x41\x70\x70\x6C\x65\x54\x46\x0B\x00\x00\x04\x02\x00\x00\x00\x81"
                "\x46\x0B\x00",
                99);

// One column ID and one row ID=9: what a dataset held before an exchange.
inline const std::string kPrevious =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"ID\" fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW ID=\"9\"/>"
    "</ROWDATA></DATAPACKET>";

inline std::string Compress(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  data.size(), 6) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

inline const std::string kOpen = "<p align=center><strong><font face=Arial color=#990000 size=6>";
inline const std::string kClose = "</font></strong></p>";

// The server's error page with the message in its marked paragraph.
inline std::string ErrorPage(const std::string& message) {
    return "<HTML>\r\n<HEAD>\r\n<TITLE>OKV.Net</TITLE>\r\n</HEAD>\r\n<BODY>\r\n" + kOpen + message + kClose +
           "\r\n</BODY>\r\n</HTML>\r\n";
}

} // namespace packets
