/*
 * Checks the platform file lookups, makeFolder and currentFolder against real folder trees built
 * in the temporary directory. The table rows share one tree per instantiation and only read it;
 * the tests that add entries or change the working folder build a tree of their own. A lookup
 * answers with a bool, while a refusal by the system arrives as a RuntimeError, which
 * errorNumberOf turns into a value to compare. Tests that move the working folder keep their
 * results in variables and move back before they check them.
 */
#include "platform/FileSearch.h"
#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::RuntimeError;

namespace {

// A folder of the test with one of each kind of entry the search meets.
class SearchFolder
{
public:
    SearchFolder()
    {
        // mkdtemp replaces the X's in place, so the pattern must be a writable string; afterwards
        // it holds the real name.
        std::string pattern = (fs::temp_directory_path() / "tst_filesearch-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        m_root = pattern;
        // mkdtemp makes the folder for its owner alone. With 0755 the child that runs as nobody
        // can get through to "locked", so the refusal it sees comes from that folder and not from
        // this one.
        fs::permissions(m_root, fs::perms(0755));
        touch("plain.txt");
        touch("Mixed.TXT");
        touch("readonly.txt");
        fs::permissions(m_root / "readonly.txt", fs::perms::owner_read);
        touch(".hidden.txt");
        fs::create_directory(m_root / "folder.d");
        fs::create_directory(m_root / ".hiddenfolder");
        touch("folder.d/inner.txt");
        touch("file");
        ::mkfifo((m_root / "pipe.fifo").c_str(), 0600);
        // Both links hold absolute targets, so they resolve the same way from any working folder.
        // The first leads to a plain file; the second leads to a name that is never made.
        fs::create_symlink(m_root / "plain.txt", m_root / "link.txt");
        fs::create_symlink(m_root / "nowhere", m_root / "broken.txt");
        makeSocket(m_root / "sock.s");
    }
    ~SearchFolder()
    {
        if (m_socket >= 0)
            ::close(m_socket);
        // The error_code overloads report a failure without throwing file system errors, which
        // must not leave a destructor.
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, ec);
        fs::remove_all(m_root, ec);
    }

    // A trailing slash in the name survives the join, and the rows "folder.d/" and "plain.txt/"
    // depend on that.
    QString at(const std::string &name) const
    {
        return QFile::decodeName(QByteArray::fromStdString((m_root / name).string()));
    }
    const fs::path &root() const { return m_root; }

private:
    // The stream is a temporary, so the file is written and closed by the end of the statement.
    void touch(const std::string &name) { std::ofstream(m_root / name) << "x"; }

    // It is bind that makes the entry in the folder. The descriptor stays open until the
    // destructor closes it, and the entry goes with the rest of the tree.
    void makeSocket(const fs::path &path)
    {
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = path.string();
        // The sign is >= because one byte must stay free for the ending NUL. copy() writes none;
        // it comes from the zeroed address.
        if (name.size() >= sizeof address.sun_path)
            throw std::runtime_error("socket path too long");
        name.copy(address.sun_path, name.size());
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("bind");
    }

    fs::path m_root;
    // -1 means that no socket was opened, so the destructor has nothing to close.
    int m_socket = -1;
};

// One path and both expected answers. They differ only for folders: "folder.d" is false as a file
// and true as a file or folder.
struct SearchRow
{
    const char *name;  // under the test's folder; "/..." stands as an absolute path
    bool file;         // fileExists
    bool fileOrFolder; // fileOrFolderExists
};

// Rows run against the same folder, so a row must not change it.
class FileSearchTest : public ::testing::TestWithParam<SearchRow>
{
protected:
    // GoogleTest treats each instantiation below as a suite of its own, so the folder is built and
    // removed again for Kinds, Wildcards and Case.
    static void SetUpTestSuite() { s_folder = std::make_unique<SearchFolder>(); }
    static void TearDownTestSuite() { s_folder.reset(); }
    static std::unique_ptr<SearchFolder> s_folder;
};
std::unique_ptr<SearchFolder> FileSearchTest::s_folder;

TEST_P(FileSearchTest, FindsWhatTheRowSays)
{
    const SearchRow &row = GetParam();
    // A name is never empty in the tables, so its first character can be read without a check.
    const QString path = row.name[0] == '/' ? QString::fromUtf8(row.name) : s_folder->at(row.name);
    EXPECT_EQ(platform::fileExists(path), row.file) << row.name;
    EXPECT_EQ(platform::fileOrFolderExists(path), row.fileOrFolder) << row.name;
}

// A trailing slash demands a folder: "folder.d/" is found, "plain.txt/" is not. Dot names, the
// pipe, the socket and the device count as neither file nor folder. A link counts as what it leads
// to, so link.txt is a file and broken.txt is nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FileSearchTest,
    ::testing::Values(SearchRow{"plain.txt", true, true}, SearchRow{"readonly.txt", true, true},
                      SearchRow{"missing.txt", false, false}, SearchRow{"folder.d", false, true},
                      SearchRow{"folder.d/", false, true}, SearchRow{"plain.txt/", false, false},
                      SearchRow{"folder.d/inner.txt", true, true}, SearchRow{".hidden.txt", false, false},
                      SearchRow{".hiddenfolder", false, false}, SearchRow{"pipe.fifo", false, false},
                      SearchRow{"sock.s", false, false}, SearchRow{"/dev/null", false, false},
                      SearchRow{"link.txt", true, true}, SearchRow{"broken.txt", false, false},
                      // A path through a plain file finds nothing (ENOTDIR), as a missing folder does.
                      SearchRow{"file/sub", false, false}, SearchRow{"file/*.txt", false, false},
                      SearchRow{"nofolder/*.txt", false, false}));

INSTANTIATE_TEST_SUITE_P(Wildcards, FileSearchTest,
                         ::testing::Values(SearchRow{"*.txt", true, true}, SearchRow{"plain.???", true, true},
                                           SearchRow{"plain.??", false, false}, SearchRow{"p*n.t*t", true, true},
                                           SearchRow{"*.d", false, true}, SearchRow{"*.fifo", false, false},
                                           SearchRow{"*.s", false, false}, SearchRow{"*hidden*", false, false},
                                           SearchRow{".h*", false, false}, SearchRow{"f*/inner.txt", false, false},
                                           SearchRow{"folder.?/inner.txt", false, false},
                                           SearchRow{"folder.d/*", true, true}, SearchRow{"*", true, true},
                                           SearchRow{"b*", false, false}, SearchRow{"/dev/nul?", false, false},
                                           SearchRow{"[p]lain.txt", false, false}));

// The file system here tells case apart, and so does the search, with wildcards or without.
INSTANTIATE_TEST_SUITE_P(Case, FileSearchTest,
                         ::testing::Values(SearchRow{"Mixed.TXT", true, true}, SearchRow{"mixed.txt", false, false},
                                           SearchRow{"PLAIN.TXT", false, false}, SearchRow{"*.TXT", true, true},
                                           SearchRow{"M*.txt", false, false}, SearchRow{"Plain.*", false, false}));

// No folder is set up, as the answer is the same in whichever folder the test program runs.
TEST(FileSearch, EmptyPathIsTheCurrentFolder)
{
    EXPECT_FALSE(platform::fileExists(QString()));
    EXPECT_TRUE(platform::fileOrFolderExists(QString()));
}

TEST(FileSearch, RelativeWildcardLooksInTheCurrentFolder)
{
    SearchFolder folder;
    // The old folder must be current again before SearchFolder's destructor runs, or the process
    // would be left in a removed folder and later relative paths would fail.
    const fs::path before = fs::current_path();
    fs::current_path(folder.root());
    const bool plain = platform::fileExists(QStringLiteral("pl*.txt"));
    const bool none = platform::fileExists(QStringLiteral("zz*"));
    fs::current_path(before);
    EXPECT_TRUE(plain);
    EXPECT_FALSE(none);
}

// The number of the RuntimeError that the call threw, or nothing when it returned normally. An
// empty optional equals no number, so a call that should fail but succeeds fails its check. Other
// exceptions pass through and fail the test.
std::optional<int> errorNumberOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const RuntimeError &error) {
        return error.number();
    }
    return std::nullopt;
}

TEST(FileSearch, NameTooLongIsBadFileName)
{
    // 300 characters exceed the 255 bytes that Linux file systems commonly allow for one name. In
    // the second check the long name is the folder to be searched, so the wildcard route must
    // report it too.
    const QString longName = QStringLiteral("/tmp/") + QString(300, QLatin1Char('n'));
    EXPECT_EQ(errorNumberOf([&] { platform::fileExists(longName); }), platform::ErrorNumber::BadFileName);
    EXPECT_EQ(errorNumberOf([&] { platform::fileOrFolderExists(longName + QStringLiteral("/*")); }),
              platform::ErrorNumber::BadFileName);
}

TEST(FileSearch, NulInNameIsBadFileName)
{
    // The name is joined from pieces so that the NUL is really inside the QString. Handed to a C
    // function, it would end there and the lookup would ask about "a" instead.
    EXPECT_EQ(errorNumberOf([] { platform::fileExists(QStringLiteral("a") + QChar(0) + QStringLiteral("b")); }),
              platform::ErrorNumber::BadFileName);
}

TEST(FileSearch, LinkLoopIsPathNotFound)
{
    SearchFolder folder;
    // The link points at itself, so resolving it fails with ELOOP. This is an error, whereas a
    // link to a missing target merely answers false.
    fs::create_symlink(folder.root() / "loop", folder.root() / "loop");
    EXPECT_EQ(errorNumberOf([&] { platform::fileExists(folder.at("loop")); }), platform::ErrorNumber::PathNotFound);
}

// A folder that cannot be read is permission denied. Root reads every folder, so as root the search
// runs in a child that has given up root for the nobody user.
TEST(FileSearch, UnreadableFolderIsPermissionDenied)
{
    SearchFolder folder;
    fs::create_directory(folder.root() / "locked");
    // The file goes in before the permissions are taken away; afterwards an ordinary user could no
    // longer create it.
    std::ofstream(folder.root() / "locked" / "in.txt") << "x";
    fs::permissions(folder.root() / "locked", fs::perms::none);
    const QString direct = folder.at("locked/in.txt");
    const QString wildcard = folder.at("locked/*.txt");

    // Runs the probe in a child and gives its exit status: 0 for permission denied, 1 for another
    // number or no error, 2 when root could not be given up, -1 when the child did not exit
    // normally.
    const auto childExit = [](const std::function<std::optional<int>()> &probe) {
        const pid_t child = ::fork();
        if (child == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(2);
            // The child leaves through _exit, which runs no destructors, so its copy of
            // SearchFolder does not remove the tree the parent still uses.
            const std::optional<int> number = probe();
            ::_exit(number.value_or(0) == platform::ErrorNumber::PermissionDenied ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The first probe asks for a file inside the locked folder, the second has to list that
    // folder.
    EXPECT_EQ(childExit([&] { return errorNumberOf([&] { platform::fileExists(direct); }); }), 0);
    EXPECT_EQ(childExit([&] { return errorNumberOf([&] { platform::fileOrFolderExists(wildcard); }); }), 0);
}

TEST(MakeFolder, MakesOneAndAcceptsAnExistingFolder)
{
    SearchFolder folder;
    platform::makeFolder(folder.at("new"));
    EXPECT_TRUE(fs::is_directory(folder.root() / "new"));
    // The search passes over dot names, but makeFolder must still accept such a folder as
    // existing.
    EXPECT_NO_THROW(platform::makeFolder(folder.at(".hiddenfolder")));
    EXPECT_NO_THROW(platform::makeFolder(folder.at("new")));
}

TEST(MakeFolder, ReportsWhatTheFileSystemRefuses)
{
    SearchFolder folder;
    // The parent decides the number: a plain file in the path gives PathNotFound, a missing parent
    // FileNotFound.
    EXPECT_EQ(errorNumberOf([&] { platform::makeFolder(folder.at("file/sub")); }), platform::ErrorNumber::PathNotFound);
    EXPECT_EQ(errorNumberOf([&] { platform::makeFolder(folder.at("missing/sub")); }),
              platform::ErrorNumber::FileNotFound);
    // Only an existing folder is accepted; a file of that name is an error.
    EXPECT_EQ(errorNumberOf([&] { platform::makeFolder(folder.at("plain.txt")); }),
              platform::ErrorNumber::PathFileAccess);
    EXPECT_EQ(errorNumberOf([&] { platform::makeFolder(folder.at(std::string(300, 'n'))); }),
              platform::ErrorNumber::BadFileName);
    // Unlike the lookups, makeFolder does not take an empty path for the current folder.
    EXPECT_EQ(errorNumberOf([] { platform::makeFolder(QString()); }), platform::ErrorNumber::BadFileName);
}

TEST(CurrentFolder, IsTheProcessesWorkingFolder)
{
    SearchFolder folder;
    const fs::path before = fs::current_path();
    fs::current_path(folder.root());
    const QString current = platform::currentFolder();
    // The root is the one folder whose path ends in a separator.
    fs::current_path("/");
    const QString root = platform::currentFolder();
    fs::current_path(before);
    EXPECT_EQ(current.toStdString(), folder.root().string());
    EXPECT_EQ(root, QStringLiteral("/"));
}

TEST(CurrentFolder, ARemovedFolderKeepsItsPath)
{
    SearchFolder folder;
    const fs::path before = fs::current_path();
    const fs::path gone = folder.root() / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    // Linux lets a process stay in a removed folder, but getcwd then fails with ENOENT, so the
    // path expected here cannot come from getcwd alone.
    fs::remove(gone);
    const QString current = platform::currentFolder();
    fs::current_path(before);
    EXPECT_EQ(current.toStdString(), gone.string());
}

} // namespace
