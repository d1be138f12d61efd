/*
 * Turns short lists of movement rows into a loaded packet, and offers small helpers for dates,
 * files and shell commands. MovementPacket first declares nine fields, then fills them by position
 * row by row, so the field order and the column numbers must change together. The type choice
 * affects the first five columns; the text columns are the same either way.
 */
#include "stockcard/MovementFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/core/DateTime.h"

namespace stockcard_test {

int32_t Day(int year, int month, int day) {
    return DateTimeToDays(EncodeDate(year, month, day));
}
int32_t Ms(int hour, int minute, int second) {
    // Ms(9, 30, 0) gives (9 * 60 + 30) * 60 * 1000 = 34,200,000.
    return ((hour * 60 + minute) * 60 + second) * 1000;
}

std::shared_ptr<TDataPacket> MovementPacket(const std::vector<TRow>& rows, TTypes types) {
    const bool wide = types == TTypes::Wide;
    auto p = std::make_shared<TDataPacket>();
    p->AddField({"DATA", wide ? ftDateTime : ftDate});
    p->AddField({"HORA", wide ? ftDateTime : ftTime});
    for (const char* name : {"QUANTIDADE", "ESTOQUE_ANTERIOR", "ESTOQUE_ATUAL"})
        p->AddField({name, wide ? ftLargeint : ftInteger});
    p->AddField({"OPERACAO", ftString, 3});
    p->AddField({"ENDERECO", ftString, 20});
    p->AddField({"PROCESSO", ftString, 500});
    p->AddField({"USUARIO", ftString, 20});
    // A wide value is a day count with the time as its fraction, so a time alone is put on day 0:
    // 06:00 becomes 0.25. A missing value still appends a null, which keeps the columns level.
    auto date = [&](TColumn& c, std::optional<int32_t> v, bool isTime) {
        if (!v)
            c.AppendNull();
        else if (!wide)
            c.AppendInt32(*v);
        else
            c.AppendFloat64(isTime ? DaysMsToDateTime(0, *v) : DaysMsToDateTime(*v, 0));
    };
    auto integer = [&](TColumn& c, std::optional<int32_t> v) {
        if (!v)
            c.AppendNull();
        else if (wide)
            c.AppendInt64(*v);
        else
            c.AppendInt32(*v);
    };
    for (const TRow& r : rows) {
        date(p->Column(0), r.Date, false);
        date(p->Column(1), r.Time, true);
        integer(p->Column(2), r.Quantidade);
        integer(p->Column(3), r.Anterior);
        integer(p->Column(4), r.Atual);
        p->Column(5).AppendText(r.Operacao);
        p->Column(6).AppendText(r.Endereco);
        p->Column(7).AppendText(r.Processo);
        p->Column(8).AppendText(r.Usuario);
        p->CommitRow();
    }
    return p;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened yields an empty string, just as an empty file does.
    ss << in.rdbuf();
    return ss.str();
}

std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        // Appending by count keeps zero bytes in the output.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace stockcard_test
