// The app's folders: Documents (the user's files), Documents/Backup (voicing backups), Library (data the
// user does not see), Library/User Programs (one user program file per plug-in), Library/Resource
// (downloaded resource files) and the run's edit buffer. Roots come from the platform's folder layer,
// so tests move them with environment variables. Any thread; nothing is thrown.
#pragma once

#include <string>

namespace vesk::morv {

class VOApplicationPaths {
public:
    static std::string applicationDocumentsDirectory();
    // Created with its parents when nothing exists there.
    static std::string applicationVoicingBackupDirectory();
    static std::string applicationHiddenDataDirectory();
    // Created with its parents when nothing exists there.
    static std::string applicationUserProgramsDirectory();
    // A folder private to this run (mode 0700, made with mkdtemp in the runtime folder), made on first
    // use and again when it has gone; nothing else's file is ever removed for it. Empty when it can't
    // be made.
    static std::string applicationEditBufferDirectory();

    // "<user programs folder>/<plugin>_User.prog"; empty for a name that is not a plain file name.
    static std::string userProgramFilePath(const std::string& pluginName);
};

class OrvaneApplicationPaths {
public:
    static std::string documentsDirectory();
    static std::string hiddenDataDirectory();
    // Library/Resource; made first (with its parents) when `create` is true.
    static std::string hiddenResourceDirectory(bool create = false);
    // Makes the folder with its parents when nothing exists at the path; errors are ignored.
    static void ensureDirectory(const std::string& path);
};

} // namespace vesk::morv
