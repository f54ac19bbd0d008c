// The app's file-name utilities: illegal characters replaced, a free numbered name for a new file
// (" - 1", " - 2", ...), the " - N" suffix split off a name, and a path cut down to the part below the
// "Documents" folder. Plain string work apart from the existence checks of getGoodPath; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vesk::morv {

class VeskUtil {
public:
    // Separator of a numbered name: "<base> - <N>.<extension>".
    static constexpr std::string_view kNumberSeparator = " - ";

    // A copy of `name` with every illegal file-name character replaced by `replacement` (which must not
    // hold one itself; callers pass "_").
    static std::string stringByReplacingIllegalPathCharacters(std::string_view name,
                                                              std::string_view replacement);

    // The path itself when nothing (file, folder or link) is there, else the first free numbered path
    // in the same folder: a taken "Set A.mdsl" gives "Set A - 1.mdsl", a taken "Set A - 1.mdsl" gives
    // "Set A - 2.mdsl".
    static std::filesystem::path getGoodPath(const std::filesystem::path& path);

    // `name` (without extension) without a trailing " - N"; `number` receives N + 1, or 1 without a
    // suffix. A suffix whose number does not fit counts as no suffix, so the next name always differs.
    static std::string coreName(std::string_view name, std::int64_t& number);
    // The same split; `index` receives N, or 0 without a suffix.
    static std::string baseFileName(std::string_view name, std::int64_t& index);

    // The next numbered name after `fileName` (with its extension): "x - 7.pdf" gives "x - 8.pdf",
    // "song.mid" gives "song - 1.mid"; a name without extension gets no trailing dot.
    static std::string nextNumberedName(std::string_view fileName);

    // "/" followed by the components after the first component equal to "Documents" (exact case); "/"
    // when there is none.
    static std::string stringByDeletingPathToDocuments(std::string_view path);
};

} // namespace vesk::morv
