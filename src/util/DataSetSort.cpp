/*
 * Orders the rows a client dataset already holds by a sort text. The text is reduced to keys
 * separated by ";", column numbers among them become field names, and only then is the dataset's
 * ordering replaced. Both sorting routines catch standard exceptions themselves, so a failure in
 * the inner sort is reported there and not a second time by its caller.
 */
#include "util/DataSetSort.h"

#include <exception>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/MessageBox.h"
#include "util/TextPieces.h"

const char* const kSortErrorPrefix = "N\xE3o \xE9 poss\xEDvel ordenar por essa coluna: ";

namespace {

void reportSortError(const std::exception& e) {
    ShowInformationBox(AnsiString(kSortErrorPrefix) + e.what());
}

// Every occurrence of what, compared with A-Z folded, removed from text.
AnsiString removeIgnoringCase(const AnsiString& text, std::string_view what) {
    // Matches are found in the folded copy but cut from the original, so folding must keep every
    // offset. The word must not be empty, or the search would never advance.
    AnsiString folded = LowerCaseAscii(text), word = LowerCaseAscii(what), result;
    size_t from = 0;
    for (size_t at = folded.find(word); at != std::string::npos; at = folded.find(word, from)) {
        result.append(text, from, at - from);
        from = at + word.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

} // namespace

void SortClientDataSet(TClientDataSet& dataSet, const AnsiString& fieldList, bool descending) {
    try {
        TIndexOptions options = descending ? ixDescending : 0;
        dataSet.SetIndexName("");
        dataSet.SetIndexFieldNames("");
        dataSet.IndexDefs.Clear();
        if (fieldList.find(';') == std::string::npos) {
            // The prefix and 26 characters keep the index name within 30, the same bound as the
            // names cut below.
            AnsiString name = "IDX_" + fieldList.substr(0, 26);
            if (!dataSet.IndexDefs.Find(name)) dataSet.IndexDefs.Add(name, fieldList, options);
            dataSet.SetIndexName(name);
        } else {
            std::vector<AnsiString> pieces;
            SplitText(fieldList, ";", pieces);
            AnsiString ordering;
            for (const AnsiString& piece : pieces) {
                AnsiString name = piece.substr(0, 30);
                if (!dataSet.IndexDefs.Find(name)) dataSet.IndexDefs.Add(name, piece, options);
                // The ordering names the field itself: a name longer than the index name
                // would otherwise name no field.
                ordering += ";" + piece;
            }
            // Each piece was added with a ";" before it, so the first character is dropped: ";A;B"
            // becomes "A;B".
            dataSet.SetIndexFieldNames(Trim(std::string_view(ordering).substr(1)));
        }
        dataSet.First();
    } catch (const std::exception& e) {
        reportSortError(e);
    }
}

AnsiString ColumnNumbersToFieldNames(TClientDataSet& dataSet, const AnsiString& keys) {
    std::vector<AnsiString> pieces;
    SplitText(keys, ";", pieces);
    AnsiString result;
    for (const AnsiString& piece : pieces) {
        // An empty piece passes this test too (0 equals 0) and so reaches StrToInt, which rejects
        // it.
        if (OnlyDigits(piece).size() == piece.size()) {
            int32_t number = StrToInt(piece);
            if (number < 1 || number > dataSet.FieldCount())
                throw EDatabaseError(dataSet.ErrorPrefix() + "Nenhum campo com o n\xFAmero " + piece);
            // Column numbers start at 1 and Fields at 0: "3" takes Fields(2).
            result += dataSet.Fields(number - 1).FieldName();
        } else {
            result += piece;
        }
        result += ";";
    }
    result.pop_back();
    return result;
}

void SortLoadedRows(TClientDataSet& dataSet, const AnsiString& sortText) {
    try {
        AnsiString keys = sortText;
        for (char& c : keys)
            if (c == ',') c = ';';
        // The mark has to go before the numbers are looked up, since "3 desc" is not all digits
        // and would pass as a field name.
        keys = removeIgnoringCase(keys, " desc");
        keys = ColumnNumbersToFieldNames(dataSet, keys);
        // Read from the untouched sortText, because keys has lost the mark by now.
        bool descending = LowerCaseAscii(sortText).find(" desc") != std::string::npos;
        SortClientDataSet(dataSet, keys, descending);
    } catch (const std::exception& e) {
        reportSortError(e);
    }
}
