// The radio stream against servers on 127.0.0.1: ICY answers with titles,
// refused formats and statuses, playlists, lost connections, non-MP3 bytes,
// the time line of titles against the tones they name, jumps in time and
// the song snapshot that the recorder saves.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "LocalHttpServer.h"
#include "RadioTestKit.h"
#include "ScratchDir.h"
#include "app/base/Log.h"
#include "app/base/Translation.h"
#include "audio/RadioRecorder.h"
#include "radio/RadioStream.h"

using namespace quor;
using test::HttpConnection;
using test::HttpRequestSeen;
using test::Listener;
using test::LocalHttpServer;
using test::waitUntil;

namespace {

// Writes bytes in pieces; false once the client is gone.
bool writeAll(HttpConnection& c, const std::string& bytes, size_t piece = 16384) {
  for (size_t pos = 0; pos < bytes.size(); pos += piece)
    if (!c.write(std::string_view(bytes).substr(pos, piece))) return false;
  return true;
}

std::string icyHead(int metaInt, const std::string& type = "audio/mpeg", const std::string& status = "ICY 200 OK",
                    const std::string& metaIntText = "") {
  std::string h = status + "\r\nicy-name:Test FM\r\nContent-Type: " + type + "\r\n";
  if (!metaIntText.empty()) h += "icy-metaint:" + metaIntText + "\r\n";
  else if (metaInt > 0) h += "icy-metaint:" + std::to_string(metaInt) + "\r\n";
  return h + "\r\n";
}

bool failsWith(RadioStream& s, const std::string& text) {
  waitUntil([&] { return s.state() == RadioStreamState::Failed; });
  return s.state() == RadioStreamState::Failed && s.errorText() == text;
}

}  // namespace

TEST(RadioStream, TitlesFollowTheirTones) {
  const std::string a = test::makeMp3(440, 4), b = test::makeMp3(880, 4);
  ASSERT_FALSE(a.empty());
  const int metaInt = 1600;  // a title lands at most 0.1 s of bytes after its song begins
  // The decoder holds about a second of bytes back until more arrive: a
  // third song follows, so that all of the second one is decoded.
  const std::string wire = test::icyFrame(a + b + test::makeMp3(660, 3), metaInt,
                                          {{0, "Eins - O'Neil"}, {a.size(), "Zwei - Rock 'n' Roll"}, {a.size() + b.size(), "Drei"}});
  LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& c) {
    c.write(icyHead(metaInt));
    writeAll(c, wire);
    c.waitForClose();
    c.close();
  });
  ASSERT_TRUE(server.ok());
  RadioStream stream(server.url("/live"));
  ASSERT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; })) << stream.errorText();
  EXPECT_EQ(stream.stationName(), "Test FM");
  const auto seen = server.requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].header("Icy-MetaData"), "1");
  EXPECT_EQ(seen[0].header("Accept"), "*/*");

  Listener listen(stream);
  const size_t block = 1024;
  int64_t toneChange = -1, titleChange = -1;
  std::string firstTitle;
  for (int i = 0; i < int(7.5 * 44100 / block); ++i) {
    ASSERT_TRUE(listen.pull(block)) << i;
    const std::string title = stream.titleAt(stream.playedFrames());
    if (i == 40) firstTitle = title;
    if (titleChange < 0 && title == "Zwei - Rock 'n' Roll") titleChange = stream.playedFrames();
    if (i > 10 && toneChange < 0 && test::dominantTone(listen, {440, 880}) == 880) toneChange = stream.playedFrames();
  }
  EXPECT_EQ(firstTitle, "Eins - O'Neil");
  ASSERT_GT(toneChange, 0);
  ASSERT_GT(titleChange, 0);
  EXPECT_LT(std::abs(double(titleChange - toneChange)) / 44100.0, 0.5)
      << "title at " << titleChange << ", tone at " << toneChange;
  // 128 kbit/s: 16,000 bytes a second, measured from bytes and frames. Once
  // the sent bytes are used up the decoder holds fewer than the fixed
  // correction assumes, which lowers the figure a little.
  EXPECT_NEAR(stream.bytesPerSecond(), 16000.0, 2400.0);
  EXPECT_EQ(stream.errorText(), "");
}

TEST(RadioStream, AnswersThatEndTheStream) {
  const std::string mp3 = test::makeMp3(440, 2);
  const std::string text(40000, 'x');
  // The error text is German (the log gets it so); the interface shows it
  // through trMessage, in English in an English interface.
  const struct {
    std::string head, body, error, english;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "", "Server antwortet mit 404", "Server answers with 404"},
      {icyHead(0, "audio/aacp"), mp3, "Dieses Stream-Format (audio/aacp) wird nicht unterstützt – bitte einen MP3-Stream wählen",
       "This stream format (audio/aacp) is not supported – please choose an MP3 stream"},
      {icyHead(0, "application/ogg"), mp3, "Dieses Stream-Format (application/ogg) wird nicht unterstützt – bitte einen MP3-Stream wählen",
       "This stream format (application/ogg) is not supported – please choose an MP3 stream"},
      {icyHead(0, "audio/mp4"), mp3, "Dieses Stream-Format (audio/mp4) wird nicht unterstützt – bitte einen MP3-Stream wählen",
       "This stream format (audio/mp4) is not supported – please choose an MP3 stream"},
      // Text that calls itself MP3 never syncs a frame.
      {icyHead(0, "audio/mpeg"), text, "Kein MP3-Stream erkannt", "No MP3 stream detected"},
      // A rate change inside a run: the ring has one rate.
      {icyHead(0, "audio/mpeg"), mp3 + test::makeMp3(440, 2, 48000), "Kein MP3-Stream erkannt", "No MP3 stream detected"},
  };
  for (const auto& c : cases) {
    LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& conn) {
      conn.write(c.head);
      writeAll(conn, c.body);
      conn.waitForClose();
      conn.close();
    });
    RadioStream stream(server.url("/live.mp3"));
    EXPECT_TRUE(failsWith(stream, c.error)) << c.error << " / " << stream.errorText();
    applyUiLanguage(2);
    EXPECT_EQ(trMessage(stream.errorText()), c.english);
    applyUiLanguage(1);
  }

  // A closed port: the first connection fails at once with the request's text.
  uint16_t closedPort = 0;
  {
    LocalHttpServer gone([](const HttpRequestSeen&, HttpConnection&) {});
    closedPort = gone.port();
  }
  RadioStream refused("http://127.0.0.1:" + std::to_string(closedPort) + "/live");
  waitUntil([&] { return refused.state() == RadioStreamState::Failed; });
  EXPECT_EQ(refused.errorText().rfind("Server nicht erreichbar (curl-Fehler ", 0), 0u) << refused.errorText();
  applyUiLanguage(2);
  EXPECT_EQ(trMessage(refused.errorText()).rfind("Server not reachable (curl error ", 0), 0u);
  applyUiLanguage(1);
}

// Control bytes from a station reach neither the error text nor the title:
// a terminal escape and a bell in the content type, line breaks in a title.
TEST(RadioStream, ControlBytesFromTheStationAreDropped) {
  {
    LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& conn) {
      conn.write(icyHead(0, "audio/aacp\x1b[2J\x07"));
      conn.waitForClose();
      conn.close();
    });
    RadioStream stream(server.url("/live"));
    EXPECT_TRUE(failsWith(stream, "Dieses Stream-Format (audio/aacp[2j) wird nicht unterstützt – bitte einen MP3-Stream wählen"))
        << stream.errorText();
  }
  const std::string mp3 = test::makeMp3(440, 4);
  const int metaInt = 1600;
  const std::string wire = test::icyFrame(mp3, metaInt, {{0, "Eins\r\nZwei\nDrei\x1b[1m"}});
  LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& c) {
    c.write(icyHead(metaInt));
    writeAll(c, wire);
    c.waitForClose();
    c.close();
  });
  RadioStream stream(server.url("/live"));
  ASSERT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; })) << stream.errorText();
  Listener listen(stream);
  std::string title;
  for (int i = 0; i < 100 && title.empty(); ++i) {
    ASSERT_TRUE(listen.pull(1024)) << i;
    title = stream.titleAt(stream.playedFrames());
  }
  EXPECT_EQ(title, "Eins Zwei Drei[1m");
}

TEST(RadioStream, MetaIntervalsThatCarryNoTitles) {
  const std::string mp3 = test::makeMp3(440, 3, 44100, 1);  // mono comes out as stereo
  for (const std::string metaInt : {"abc", "-1", "2147483648", "0"}) {
    LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& c) {
      c.write(icyHead(0, "audio/mpeg", "HTTP/1.0 200 OK", metaInt));
      writeAll(c, mp3);
      c.waitForClose();
      c.close();
    });
    RadioStream stream(server.url("/live"));
    ASSERT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; })) << metaInt;
    Listener listen(stream);
    ASSERT_TRUE(listen.pull(4096));
    EXPECT_EQ(test::dominantTone(listen, {440, 880}), 440) << metaInt;
    EXPECT_EQ(listen.last()[2000], listen.last()[2001]);
    EXPECT_EQ(stream.titleAt(stream.playedFrames()), "") << metaInt;
  }
}

// A stereo stretch joined to a mono one at the same rate (as a lost
// connection joined to the next can look): the decoder takes the new layout
// and the sound goes on, mono widened to both sides.
TEST(RadioStream, StereoThenMonoPlaysOn) {
  const std::string mp3 = test::makeMp3(440, 2, 44100, 2) + test::makeMp3(880, 3, 44100, 1);
  LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& c) {
    c.write(icyHead(0));
    writeAll(c, mp3);
    c.waitForClose();
    c.close();
  });
  RadioStream stream(server.url("/live"));
  ASSERT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; }));
  Listener listen(stream);
  bool heardMono = false;
  for (int i = 0; i < 200 && !heardMono && stream.state() != RadioStreamState::Failed; ++i) {
    if (!listen.pull(4096)) break;
    heardMono = test::dominantTone(listen, {440, 880}) == 880;
  }
  EXPECT_TRUE(heardMono) << stream.errorText();
  EXPECT_EQ(listen.last()[2000], listen.last()[2001]);
}

TEST(RadioStream, PlaylistsLeadToTheStream) {
  const std::string mp3 = test::makeMp3(440, 3);
  const std::string big(70000, '#');
  LocalHttpServer server([&](const HttpRequestSeen& r, HttpConnection& c) {
    if (r.target != "/live") return void(c.respond(404, ""));
    c.write(icyHead(8192));
    writeAll(c, test::icyFrame(mp3, 8192, {}));
    c.waitForClose();
    c.close();
  });
  const std::string root = server.url("");
  // Three levels play; a fourth fails.
  std::string chainRoot;
  LocalHttpServer chain([&](const HttpRequestSeen& r, HttpConnection& c) {
    const std::string& t = r.target;
    auto answer = [&](const std::string& body, const std::string& type) { c.respond(200, body, {{"Content-Type", type}}); };
    if (t == "/p1.m3u") answer(chainRoot + "/p2.pls\n", "audio/x-mpegurl");
    else if (t == "/p2.pls") answer("[playlist]\nFile1=" + chainRoot + "/p3\n", "audio/x-scpls");
    else if (t == "/p3") answer("#EXTM3U\n" + root + "/live\n", "audio/x-mpegurl");  // known by its type only
    else if (t == "/p0.m3u") answer(chainRoot + "/p1.m3u\n", "audio/x-mpegurl");
    else if (t == "/hls.m3u8") answer("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + root + "/live\n", "application/vnd.apple.mpegurl");
    else if (t == "/file.m3u") answer("file:///etc/hostname\n", "audio/x-mpegurl");
    else if (t == "/big.pls") answer(big, "audio/x-scpls");
    else if (t == "/typed") answer("[playlist]\nFile1=" + root + "/live\n", "audio/x-scpls");
    else if (t == "/typed-empty") answer("nothing here\n", "audio/x-scpls");
    else if (t == "/a.pls?sid=3") answer("[playlist]\nFile1=" + root + "/live\n", "audio/x-scpls");
    else c.respond(404, "");
  });
  chainRoot = chain.url("");
  for (const std::string path : {"/p1.m3u", "/typed", "/a.pls?sid=3"}) {
    RadioStream stream(chainRoot + path);
    EXPECT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; }))
        << path << ": " << stream.errorText();
  }
  const struct {
    std::string path, error;
  } failing[] = {
      {"/p0.m3u", "Playlist enthält keinen abspielbaren Stream"},
      {"/hls.m3u8", "Playlist enthält keinen abspielbaren Stream"},
      {"/file.m3u", "Playlist enthält keinen abspielbaren Stream"},
      {"/missing.pls", "Playlist enthält keinen abspielbaren Stream"},
      {"/typed-empty", "Playlist enthält keinen abspielbaren Stream"},
      {"/big.pls", "Antwort zu groß"},
  };
  for (const auto& f : failing) {
    RadioStream stream(chainRoot + f.path);
    EXPECT_TRUE(failsWith(stream, f.error)) << f.path << ": " << stream.errorText();
  }
}

TEST(RadioStream, LostConnectionsAreRetriedFiveTimes) {
  const auto dir = test::makeScratchDir("radio-log");
  const auto logPath = dir / "log.txt";
  openLogFile(logPath);
  const std::string mp3 = test::makeMp3(440, 1.5);
  int answered = 0;
  std::mutex m;
  LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& c) {
    {
      std::lock_guard lock(m);
      ++answered;
    }
    c.write(icyHead(0));
    writeAll(c, mp3);  // then the server ends the answer
    c.close();
  });
  {
    RadioStream stream(server.url("/live"));
    EXPECT_TRUE(failsWith(stream, "Der Stream wurde beendet")) << stream.errorText();
    // Playback went on from the buffer meanwhile: all six answers arrived.
    Listener listen(stream);
    EXPECT_TRUE(listen.pull(44100));
  }
  closeLogFile();
  EXPECT_EQ(server.requests().size(), 6u);
  std::ifstream in(logPath);
  const std::string log{std::istreambuf_iterator<char>(in), {}};
  for (int i = 1; i <= 5; ++i)
    EXPECT_NE(log.find("[warn] Radio: Verbindung verloren (Ende), Versuch " + std::to_string(i)), std::string::npos)
        << log;
  EXPECT_EQ(log.find("Versuch 6"), std::string::npos);
  EXPECT_NE(log.find("[info] Radio: MP3-Stream, 44100 Hz"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A station that trickles is cut off like one that went silent: a head sent
// a byte a second fails the first connection, and audio at a byte a second
// counts as a lost connection, so the stream reconnects (and in the end
// fails) instead of buffering for hours.
TEST(RadioStream, ATricklingStationIsCutOff) {
  const std::string head = icyHead(0);
  LocalHttpServer slowHead([&](const HttpRequestSeen&, HttpConnection& c) {
    for (char ch : head)
      if (!c.write(std::string(1, ch)) || !c.pause(1000)) break;
    c.close();
  });
  RadioStream first(slowHead.url("/live"));
  ASSERT_TRUE(waitUntil([&] { return first.state() == RadioStreamState::Failed; }, 90.0));
  EXPECT_EQ(first.errorText().rfind("Verbindung fehlgeschlagen", 0), 0u) << first.errorText();

  const std::string mp3 = test::makeMp3(440, 2);
  LocalHttpServer slowAudio([&](const HttpRequestSeen&, HttpConnection& c) {
    c.write(head);
    for (char ch : mp3)
      if (!c.write(std::string(1, ch)) || !c.pause(1000)) break;
    c.close();
  });
  RadioStream trickled(slowAudio.url("/live"));
  EXPECT_TRUE(waitUntil([&] { return slowAudio.requests().size() >= 2; }, 120.0)) << trickled.errorText();
  EXPECT_NE(trickled.state(), RadioStreamState::Playing);
}

// A station whose encoder restarts: after audio has flowed, refusals of the
// reconnections are lost connections too, counted with the others, so the
// stream plays on when the mount is back within the five, and ends with the
// refusal when it never comes back.
TEST(RadioStream, RefusedReconnectionsCountAsLostConnections) {
  const std::string first = test::makeMp3(440, 1.5), back = test::makeMp3(880, 4);
  const struct {
    int refusedUntil;  // answers 2 .. refusedUntil are 404
    bool playsAgain;
  } cases[] = {{3, true}, {6, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusedUntil);
    const auto dir = test::makeScratchDir("radio-log");
    const auto logPath = dir / "log.txt";
    openLogFile(logPath);
    int answered = 0;
    std::mutex m;
    LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& conn) {
      int n;
      {
        std::lock_guard lock(m);
        n = ++answered;
      }
      if (n >= 2 && n <= c.refusedUntil) {
        conn.respond(404, "");
        return;
      }
      conn.write(icyHead(0));
      writeAll(conn, n == 1 ? first : back);
      if (n > 1) conn.waitForClose();  // the mount is back and stays
      conn.close();
    });
    {
      RadioStream stream(server.url("/live"));
      if (c.playsAgain) {
        // Every byte of the source that came back arrives, and the stream lives.
        const auto failed = [&] { return stream.state() == RadioStreamState::Failed; };
        EXPECT_TRUE(waitUntil([&] { return failed() || stream.endPosition() >= first.size() + back.size(); }, 60.0));
        EXPECT_FALSE(failed()) << stream.errorText();
        Listener listen(stream);
        EXPECT_TRUE(!failed() &&
                    waitUntil([&] { return listen.pull(4410) && test::dominantTone(listen, {440, 880}) == 880; }, 60.0));
      } else {
        EXPECT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Failed; }, 60.0));
        EXPECT_EQ(stream.errorText(), "Server antwortet mit 404");
      }
    }
    closeLogFile();
    std::lock_guard lock(m);
    EXPECT_EQ(answered, c.playsAgain ? c.refusedUntil + 1 : 6);
    std::ifstream in(logPath);
    const std::string log{std::istreambuf_iterator<char>(in), {}};
    for (int i = 1; i < c.refusedUntil; ++i)
      EXPECT_NE(log.find("Radio: Verbindung verloren (" + std::string(i == 1 ? "Ende" : "Server antwortet mit 404") +
                         "), Versuch " + std::to_string(i)),
                std::string::npos)
          << log;
    std::filesystem::remove_all(dir);
  }
}

TEST(RadioStream, ShortStreamNeverStartsTheDecoder) {
  const std::string mp3 = test::makeMp3(440, 0.5);  // about 8,000 bytes
  ASSERT_LT(mp3.size(), 16384u);
  int calls = 0;
  std::mutex m;
  LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& c) {
    int n;
    {
      std::lock_guard lock(m);
      n = ++calls;
    }
    if (n > 1) {
      c.respond(503, "");
      return;
    }
    c.write(icyHead(0));
    writeAll(c, mp3);
    c.close();
  });
  RadioStream stream(server.url("/live"));
  bool sawDecoder = false;
  waitUntil([&] {
    sawDecoder = sawDecoder || stream.state() == RadioStreamState::Buffering || stream.bufferedSeconds() > 0;
    return stream.state() == RadioStreamState::Failed;
  });
  EXPECT_EQ(stream.errorText(), "Server antwortet mit 503");
  EXPECT_FALSE(sawDecoder);
}

TEST(RadioStream, TimeShiftTitlesAndSnapshot) {
  // Four songs of 5 s, each its own tone and title, all sent at once.
  const std::vector<double> tones = {440, 660, 880, 1100};
  std::string audio;
  std::vector<std::pair<size_t, std::string>> titles;
  std::vector<size_t> starts;
  for (size_t i = 0; i < tones.size(); ++i) {
    starts.push_back(audio.size());
    titles.push_back({audio.size(), "Band - Lied " + std::to_string(i + 1)});
    audio += test::makeMp3(tones[i], 5);
  }
  // The fourth song goes on after the first 20 s, arriving twice as fast as
  // it plays, so that the live edge moves.
  const std::string more = test::makeMp3(1100, 30);
  const int metaInt = 1600;
  const std::string wire = test::icyFrame(audio + more, metaInt, titles);
  const size_t burst = (audio.size() / metaInt + 1) * (metaInt + 1);
  LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& c) {
    c.write(icyHead(metaInt));
    writeAll(c, wire.substr(0, burst));
    for (size_t pos = burst; pos < wire.size(); pos += 16000)
      if (!c.write(wire.substr(pos, 16000)) || !c.pause(500)) break;
    c.waitForClose();
    c.close();
  });
  RadioStream stream(server.url("/live"));
  ASSERT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; })) << stream.errorText();
  Listener listen(stream);
  // Play 4.5 s so that the byte rate is known.
  for (int i = 0; i < 44100 * 9 / 2 / 1024; ++i) ASSERT_TRUE(listen.pull(1024));
  ASSERT_GT(stream.bytesPerSecond(), 0);
  EXPECT_EQ(stream.titleAt(stream.playedFrames()), "Band - Lied 1");
  ASSERT_TRUE(waitUntil([&] { return stream.endPosition() >= audio.size(); }));

  // Into the third song, 1 s after its start: its title at once, its tone.
  const uint64_t bps = uint64_t(stream.bytesPerSecond());
  stream.seekToByte(starts[2] + bps);
  EXPECT_EQ(stream.state(), RadioStreamState::Buffering);
  ASSERT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; }, 5))
      << stream.bufferedSeconds() << " " << stream.errorText() << " " << int(stream.state());
  ASSERT_TRUE(listen.pull(1024));
  EXPECT_EQ(stream.titleAt(stream.playedFrames()), "Band - Lied 3");
  ASSERT_TRUE(listen.pull(4096));
  EXPECT_EQ(test::dominantTone(listen, tones), 880);
  const uint64_t heard = stream.playedBytePosition();
  EXPECT_NEAR(double(heard), double(starts[2] + bps), 0.5 * double(bps));

  // The song being heard: from its title's start to the next title's.
  const RadioSongSnapshot song = stream.songSnapshot();
  EXPECT_EQ(song.title, "Band - Lied 3");
  EXPECT_TRUE(song.startComplete);
  EXPECT_FALSE(song.stillRunning);  // the fourth song is already in the buffer
  const size_t start3 = (starts[2] + metaInt - 1) / metaInt * metaInt, start4 = (starts[3] + metaInt - 1) / metaInt * metaInt;
  EXPECT_EQ(song.bytes.size(), start4 - start3);
  EXPECT_EQ(std::string(song.bytes.begin(), song.bytes.end()), audio.substr(start3, start4 - start3));

  const auto dir = test::makeScratchDir("radio-save");
  const SaveSongResult saved = saveRadioSong(dir, song, "Test FM", "pop");
  ASSERT_TRUE(saved.ok) << saved.message;
  EXPECT_EQ(saved.path.filename(), "Band - Lied 3.mp3");
  EXPECT_TRUE(test::runTool({"ffprobe", "-v", "error", "-i", saved.path.string()}));
  if (std::filesystem::exists("/usr/bin/mp3val")) {
    EXPECT_TRUE(test::runTool({"sh", "-c", "mp3val \"$0\" | grep -q 'Done' && ! mp3val \"$0\" | grep -q 'WARNING'",
                               saved.path.string()}));
  }
  std::filesystem::remove_all(dir);

  // The first song from its very start: it was running when we tuned in.
  stream.seekToByte(0);
  ASSERT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; }));
  ASSERT_TRUE(listen.pull(22050));
  EXPECT_EQ(stream.titleAt(stream.playedFrames()), "Band - Lied 1");
  EXPECT_FALSE(stream.songSnapshot().startComplete);
  EXPECT_EQ(test::dominantTone(listen, tones), 440);

  // Past the live edge: 2 s of bytes before it, in the last song.
  stream.seekToByte(UINT64_MAX / 2);
  ASSERT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; }));
  ASSERT_TRUE(listen.pull(1024));
  EXPECT_EQ(stream.titleAt(stream.playedFrames()), "Band - Lied 4");
  EXPECT_TRUE(stream.songSnapshot().stillRunning);
  // 2 s before the edge at the jump; the edge has moved on since.
  const double behind = double(stream.endPosition() - stream.playedBytePosition()) / stream.bytesPerSecond();
  EXPECT_GT(behind, 1.5);
  EXPECT_LT(behind, 4.5);
}

TEST(RadioStream, TitleFloodStaysBounded) {
  // A new title in every block of 16 bytes: tens of thousands of titles.
  const std::string mp3 = test::makeMp3(440, 4, 44100, 2, 320);
  std::vector<std::pair<size_t, std::string>> titles;
  for (size_t pos = 0; pos < mp3.size(); pos += 16) titles.push_back({pos, "T" + std::to_string(pos)});
  const std::string wire = test::icyFrame(mp3, 16, titles);
  LocalHttpServer server([&](const HttpRequestSeen&, HttpConnection& c) {
    c.write(icyHead(16));
    writeAll(c, wire);
    c.waitForClose();
    c.close();
  });
  RadioStream stream(server.url("/live"));
  ASSERT_TRUE(waitUntil([&] { return stream.state() == RadioStreamState::Playing; })) << stream.errorText();
  // The titles of the first seconds were dropped as if the window had
  // passed them; later ones show.
  Listener listen(stream);
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(listen.pull(22050));
  const std::string title = stream.titleAt(stream.playedFrames());
  ASSERT_EQ(title.rfind("T", 0), 0u) << title;
  EXPECT_EQ(test::dominantTone(listen, {440, 880}), 440);
}
