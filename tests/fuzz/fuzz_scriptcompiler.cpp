// Compiles any text as the main game script, through every definition and include, to
// the end; then checks the compiled code's references and the tables' terminators.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/scriptcompiler.h"
#include "game/scriptwords.h"
#include "platform/groupfile.h"
#include "tests/fuzz/fuzzinputfile.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool exited = false;
void quiet(const char*) {}
int answerno(const char*, const char*) { return 0; }
void noteexit(const char*) { exited = true; }

// Taking the array by reference lets N be deduced, so the search covers exactly the whole buffer
// and a text that fills it without a zero byte fails.
template <size_t N>
void checkterminated(const char (&text)[N]) {
    check(std::memchr(text, 0, N) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const char* path = fuzzinputpath("game.con");
    FILE* f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // A static initialiser runs once per process, so the folder is not added again for each input.
    static bool searched = addsearchpath(fuzzinputfolder().c_str()) == 0;
    (void)searched;

    // The tail check below expects zero words after the code, so words left by a longer earlier
    // script would trip it.
    resetscriptcompiler();
    scriptcompilerservices = {quiet, answerno, noteexit};
    exited = false;
    compilegamescripts();

    // After an exit request the code words are not checked, but the tables further down still are.
    if (!exited) {
        // Word 0 refers to the end of the code, exclusive: with end 5, words 1 to 4 may hold
        // references, and word 5 onwards must be zero and unmarked.
        int32_t end = scriptreferenceindex(scriptcode[0]);
        check(end >= 1 && end <= SCRIPTCODESIZE);
        check(isscriptreference(0));
        for (int32_t i = 1; i < end; i++)
            if (isscriptreference(i)) check(scriptreferenceindex(scriptcode[i]) >= 0);
        for (int32_t i = end; i < SCRIPTCODESIZE; i++) check(scriptcode[i] == 0 && !isscriptreference(i));
    }
    // Zero means the tile has no script; a real one starts at 1 or later because word 0 is taken.
    for (int32_t tile = 0; tile < MAXSCRIPTTILES; tile++)
        check(actorscripts[tile] == 0 || scriptreferenceindex(actorscripts[tile]) >= 1);
    for (auto& episode : levelfilenames)
        for (auto& name : episode) checkterminated(name);
    for (auto& episode : levelnames)
        for (auto& name : episode) checkterminated(name);
    for (auto& name : quotes) checkterminated(name);
    for (auto& name : soundfilenames) checkterminated(name);
    for (auto& name : levelmusicnames) checkterminated(name);
    for (auto& name : specialsongs) checkterminated(name);
    for (auto& name : episodenames) checkterminated(name);
    for (auto& name : skillnames) checkterminated(name);
    checkterminated(betanametext);
    checkterminated(scriptfilename);
    check(spentspritelimit >= 0 && spentspritelimit <= 1024);
    return 0;
}
