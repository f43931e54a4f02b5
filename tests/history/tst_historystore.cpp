// The history database with real files: what it keeps, and what it does
// when the file is locked, corrupt, newer, unwritable or on a full disk.

#include "historyrecorder.h"
#include "historyschema.h"
#include "historystore.h"
#include "historytestsupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Short enough that the lock test fails quickly while the other connection still holds its write
// lock.
constexpr int kShortBusyMs = 200;

// Records like the engine does, collecting the warnings it would print.
struct Recording
{
    std::vector<std::string> warnings;
    bool recorded = false;
};

// Reads the latest runs before recording, as the engine does. Failures on the read are reported
// through the same warning callback.
Recording recordWithRecorder(const std::string &path, const HistoryRun &run)
{
    Recording out;
    HistoryRecorder recorder(
        path, [&out](const std::string &text) { out.warnings.push_back(text); }, kShortBusyMs);
    recorder.latest(10);
    out.recorded = recorder.record(run);
    return out;
}

// Opens the file read-only, so counting does not write to it.
size_t countRuns(const std::string &path)
{
    return HistoryStore(path, HistoryStore::Mode::ReadOnly).count();
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

} // namespace

TEST(HistoryStore, KeepsEveryFigureAndTellsAbsentFromZero)
{
    TempDir dir;
    // None of these folders exist yet, so recording must create them.
    const std::string path = dir.file("data/netvane/history.sqlite");
    HistoryRun first = sampleRun(1);
    // Absent must come back absent, while the second run's 0.0 must come back as a measured 0.
    first.upload.bandwidthBytesPerSecond.reset(); // moved too little to measure
    first.upload.unmeasured = "too little data in the window";
    first.download.engineLimited = true;
    first.download.cpuSeconds = 9.5;
    first.download.latencySamples = 40;
    first.download.latencyTimeouts = 3;
    first.proxy = "http://proxy.example:3128";
    first.upload.latencyJitterMs.reset();
    first.bufferbloatGrade.reset();
    first.latencyIncreaseMs.reset();
    first.isp.clear();
    first.reportPath.clear();
    HistoryRun second = sampleRun(2);
    second.download.bandwidthBytesPerSecond = 0.0; // measured, and nothing came
    second.serverName = "Zürich \"Nord\", 東京";
    {
        HistoryStore store(path, HistoryStore::Mode::ReadWrite);
        EXPECT_EQ(store.schemaVersion(), HistorySchema::version());
        store.record(first);
        store.record(second);
    }
    // latest(0) returns every run, oldest first.
    const std::vector<HistoryRun> runs = HistoryStore(path, HistoryStore::Mode::ReadOnly).latest(0);
    ASSERT_EQ(runs.size(), 2u);
    const HistoryRun &a = runs[0];
    EXPECT_EQ(a.resultId, first.resultId);
    EXPECT_EQ(a.time, first.time);
    EXPECT_EQ(a.serverHost, first.serverHost);
    EXPECT_EQ(a.serverPort, first.serverPort);
    EXPECT_EQ(a.idleLatencyMs, first.idleLatencyMs);
    EXPECT_EQ(a.download.bandwidthBytesPerSecond, first.download.bandwidthBytesPerSecond);
    EXPECT_EQ(a.download.bytes, first.download.bytes);
    EXPECT_EQ(a.download.latencyIqmMs, first.download.latencyIqmMs);
    EXPECT_FALSE(a.upload.bandwidthBytesPerSecond.has_value());
    EXPECT_EQ(a.upload.unmeasured, first.upload.unmeasured);
    EXPECT_TRUE(a.download.engineLimited);
    EXPECT_FALSE(a.upload.engineLimited);
    EXPECT_EQ(a.download.cpuSeconds, 9.5);
    EXPECT_EQ(a.download.latencySamples, 40u);
    EXPECT_EQ(a.download.latencyTimeouts, 3u);
    EXPECT_EQ(a.proxy, first.proxy);
    EXPECT_FALSE(a.upload.latencyJitterMs.has_value());
    EXPECT_EQ(a.upload.latencyIqmMs, first.upload.latencyIqmMs);
    EXPECT_FALSE(a.bufferbloatGrade.has_value());
    EXPECT_TRUE(a.isp.empty());
    EXPECT_TRUE(a.reportPath.empty());
    // 0.0 survives as a value and is not turned into absent.
    EXPECT_EQ(runs[1].download.bandwidthBytesPerSecond, std::optional<double>(0.0));
    EXPECT_EQ(runs[1].serverName, second.serverName);
    EXPECT_EQ(runs[1].bufferbloatGrade, std::optional<std::string>("A"));

    // In the file itself: NULL, not 0.
    EXPECT_EQ(
        queryText(path, "SELECT count(*) FROM runs WHERE upload_bandwidth_bytes_per_s IS NULL"),
        "1");
}

TEST(HistoryStore, LatestAndSinceSelectTheNewestOldestFirst)
{
    TempDir dir;
    const std::string path = dir.file("history.sqlite");
    {
        HistoryStore store(path, HistoryStore::Mode::ReadWrite);
        // Recorded out of order: two engines may finish in any order.
        for (const int n : { 5, 1, 4, 2, 3 })
            store.record(sampleRun(n));
    }
    HistoryStore store(path, HistoryStore::Mode::ReadOnly);
    auto minutes = [](const std::vector<HistoryRun> &runs) {
        std::vector<std::string> out;
        for (const HistoryRun &run : runs)
            out.push_back(run.time.substr(14, 2));
        return out;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(minutes(store.latest(0)), (List { "01", "02", "03", "04", "05" }));
    // The limit picks the newest runs and still lists them oldest first.
    EXPECT_EQ(minutes(store.latest(2)), (List { "04", "05" }));
    // The bound is inclusive, so minute 03 itself is kept.
    EXPECT_EQ(minutes(store.latest(0, "2024-05-01T00:03:00.000Z")), (List { "03", "04", "05" }));
    EXPECT_EQ(minutes(store.latest(1, "2024-05-01T00:03:00.000Z")), (List { "05" }));
    // A bound after every run gives an empty list, not an error.
    EXPECT_EQ(minutes(store.latest(0, "2024-06-01T00:00:00.000Z")), List {});
    EXPECT_EQ(store.count(), 5u);
}

TEST(HistoryStore, TwoEnginesRecordingAtOnceLoseNothing)
{
    TempDir dir;
    const std::string path = dir.file("history.sqlite");
    // Both start on a database that does not exist yet, so both try to
    // create the tables.
    std::vector<std::string> warnings[2];
    // Each iteration builds a new recorder, so opening the file and creating the schema race again
    // and again, not just once.
    auto engine = [&](int which) {
        for (int n = 0; n < 60; ++n) {
            HistoryRecorder recorder(path, [&warnings, which](const std::string &text) {
                warnings[which].push_back(text);
            });
            recorder.latest(49);
            // which * 1000 + n keeps the two threads' runs distinct, so none of them collide.
            recorder.record(sampleRun(which * 1000 + n));
        }
    };
    std::thread one(engine, 0);
    std::thread two(engine, 1);
    one.join();
    two.join();
    EXPECT_TRUE(warnings[0].empty()) << joined(warnings[0]);
    EXPECT_TRUE(warnings[1].empty()) << joined(warnings[1]);
    // 2 engines × 60 runs each.
    EXPECT_EQ(countRuns(path), 120u);
    // The concurrent writers leave the file in WAL mode, stamped with this build's schema version.
    EXPECT_EQ(queryText(path, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(queryText(path, "PRAGMA user_version"), std::to_string(HistorySchema::version()));
}

TEST(HistoryStore, LockedDatabaseWarnsAndKeepsTheOtherWritersRuns)
{
    TempDir dir;
    const std::string path = dir.file("history.sqlite");
    ASSERT_TRUE(recordWithRecorder(path, sampleRun(1)).recorded);

    // Another program holds the write lock for longer than we wait.
    sqlite3 *holder = nullptr;
    // A raw connection of its own, standing for another program.
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once. The insert keeps the transaction open until
    // the COMMIT below.
    ASSERT_EQ(sqlite3_exec(holder,
                           "BEGIN IMMEDIATE; INSERT INTO runs (result_id, time_utc, server_host, "
                           "download_bytes, download_elapsed_ms, download_connections, "
                           "upload_bytes, upload_elapsed_ms, upload_connections) VALUES ('x', "
                           "'2024-05-02T00:00:00.000Z', 'h:1', 0, 0, 0, 0, 0, 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The recorder's busy wait of kShortBusyMs runs out while the lock is still held.
    const Recording locked = recordWithRecorder(path, sampleRun(2));
    EXPECT_FALSE(locked.recorded);
    ASSERT_EQ(locked.warnings.size(), 1u) << joined(locked.warnings);
    EXPECT_NE(locked.warnings[0].find("not kept in the history"), std::string::npos);
    EXPECT_NE(locked.warnings[0].find(path), std::string::npos);
    EXPECT_NE(locked.warnings[0].find("locked"), std::string::npos) << locked.warnings[0];
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);

    // Run 1 plus the other writer's committed row 'x', so nothing of theirs was lost.
    EXPECT_EQ(countRuns(path), 2u);
    // Once the lock is released, recording works again.
    EXPECT_TRUE(recordWithRecorder(path, sampleRun(3)).recorded);
    EXPECT_EQ(countRuns(path), 3u);
}

struct DamagedCase
{
    const char *name;
    const char *expected; // in the warning
    // Writes the damage itself and returns the bytes the file must still hold afterwards.
    std::string (*damage)(const std::string &path); // returns the damaged file's bytes
};

class DamagedDatabase : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(DamagedDatabase, IsLeftExactlyAsItWas)
{
    TempDir dir;
    const std::string path = dir.file("history.sqlite");
    // Thirty runs make the file reach past its first 4096 bytes, which damaged_pages overwrites.
    for (int n = 0; n < 30; ++n)
        ASSERT_TRUE(recordWithRecorder(path, sampleRun(n)).recorded);
    // Taken after the damage, so any later write, repair or replay would change the file and show
    // up in the comparison.
    const std::string before = GetParam().damage(path);

    const Recording recording = recordWithRecorder(path, sampleRun(99));
    EXPECT_FALSE(recording.recorded);
    ASSERT_FALSE(recording.warnings.empty());
    EXPECT_NE(recording.warnings.back().find(path), std::string::npos);
    EXPECT_NE(recording.warnings.back().find(GetParam().expected), std::string::npos)
        << joined(recording.warnings);
    EXPECT_EQ(readBytes(path), before) << "the database file changed";
}

INSTANTIATE_TEST_SUITE_P(
    HistoryStore, DamagedDatabase,
    ::testing::Values(DamagedCase { "not_a_database", "not a database",
                                    [](const std::string &path) {
                                        // A 64 KiB patterned file replaces the database
                                        // completely.
                                        std::string junk(64 * 1024, '\0');
                                        for (size_t i = 0; i < junk.size(); ++i)
                                            junk[i] = static_cast<char>((i * 7919) % 251);
                                        writeBytes(path, junk);
                                        return junk;
                                    } },
                      DamagedCase { "damaged_pages", "malformed",
                                    [](const std::string &path) {
                                        // Header intact, every page after the first overwritten.
                                        std::string bytes = readBytes(path);
                                        // Everything from byte 4096 on is overwritten, while the
                                        // header at the start stays readable.
                                        for (size_t i = 4096; i < bytes.size(); ++i)
                                            bytes[i] = static_cast<char>(0xA5);
                                        writeBytes(path, bytes);
                                        return bytes;
                                    } },
                      DamagedCase { "written_by_a_newer_netvane", "newer",
                                    [](const std::string &path) {
                                        // A schema version one higher than this build knows, set
                                        // through its own connection on an otherwise valid file.
                                        const std::string newer = "PRAGMA user_version = "
                                            + std::to_string(HistorySchema::version() + 1);
                                        runSql(path, newer);
                                        // Read after the change, so the expected bytes include the
                                        // new version.
                                        return readBytes(path);
                                    } }),
    [](const ::testing::TestParamInfo<DamagedCase> &info) { return info.param.name; });

TEST(HistoryStore, UnwritableFolderWarnsAndLosesNothing)
{
    TempDir dir;
    const std::string folder = dir.file("data");
    const std::string path = folder + "/history.sqlite";
    ASSERT_TRUE(recordWithRecorder(path, sampleRun(1)).recorded);
    const std::string before = readBytes(path);

    // Returns an empty string on success or a description of what went wrong. Passing back text
    // also works from inside the child process, where an assertion would not reach this test.
    auto attempt = [&]() -> std::string {
        const Recording recording = recordWithRecorder(path, sampleRun(2));
        if (recording.recorded)
            return "recorded on a read-only folder";
        if (recording.warnings.empty() || recording.warnings.back().find(path) == std::string::npos)
            return "no warning naming the file: " + joined(recording.warnings);
        const std::string &warning = recording.warnings.back();
        // A read-only mount gives EROFS and missing permission gives EACCES, so either one counts
        // as saying why.
        if (warning.find(std::strerror(EROFS)) == std::string::npos
            && warning.find(std::strerror(EACCES)) == std::string::npos)
            return "the warning does not say why: " + warning;
        return "";
    };
    std::string failure;
    // Root is not stopped by permission bits, so a read-only mount is needed instead.
    if (geteuid() == 0) {
        // Permissions do not stop root; a read-only mount does.
        failure = inOwnMountNamespace([&]() -> std::string {
            // Bind-mounts the folder onto itself, then remounts that bind read-only. The child's
            // own namespace drops the mount when it exits.
            if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0
                || mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                         nullptr)
                    != 0)
                return "cannot mount the folder read-only";
            return attempt();
        });
    } else {
        // Without write permission on the folder, no new files can be made next to the database,
        // and the database itself is read-only.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(path, fs::perms::owner_read);
        failure = attempt();
        // Write permission is restored so that TempDir can remove the folder.
        fs::permissions(folder, fs::perms::owner_all);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(failure, "");
    // The file is byte for byte the same and still holds one run.
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(countRuns(path), 1u);
}

TEST(HistoryStore, FullDiskWarnsAndKeepsTheRecordedRuns)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a small file system of its own needs root to mount";
    TempDir dir;
    const std::string folder = dir.file("small");
    fs::create_directories(folder);
    const std::string failure = inOwnMountNamespace([&]() -> std::string {
        // A 512 KiB tmpfs that only this child process sees.
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=512k") != 0)
            return "cannot mount a small tmpfs";
        const std::string path = folder + "/history.sqlite";
        // These 20 runs must survive the full disk.
        for (int n = 0; n < 20; ++n) {
            if (!recordWithRecorder(path, sampleRun(n)).recorded)
                return "could not record before the disk was full";
        }
        // Fill what is left.
        {
            std::ofstream filler(folder + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            // Writes 4 KiB blocks until a write or a flush fails because the file system is full.
            while (filler.write(block.data(), block.size()) && filler.flush()) { }
        }
        // A page or two may still have room: record until it is gone.
        Recording recording;
        // Starting at 100 keeps the ids apart from the first 20, and at most 100 attempts are
        // made.
        int n = 100;
        do {
            recording = recordWithRecorder(path, sampleRun(n++));
        } while (recording.recorded && n < 200);
        if (recording.recorded)
            return "recorded on a full disk";
        if (recording.warnings.empty()
            || recording.warnings.back().find(std::strerror(ENOSPC)) == std::string::npos)
            return "no warning that the disk is full: " + joined(recording.warnings);
        // Frees the space again before checking what was kept.
        fs::remove(folder + "/filler");
        const size_t kept = countRuns(path);
        // At least 20, because the loop above may have recorded a few more before the disk ran
        // out.
        if (kept < 20)
            return "runs were lost: " + std::to_string(kept) + " left";
        if (!recordWithRecorder(path, sampleRun(300)).recorded)
            return "cannot record once there is room again";
        // The integrity check runs on its own connection, and any error text it returns becomes
        // the failure.
        return runSql(path, "PRAGMA integrity_check");
    });
    EXPECT_EQ(failure, "");
}
