// SPDX-License-Identifier: MIT
// The GStreamer element aencmp2enc, driven by GstHarness: caps, timestamps,
// draining, properties, flushes and caps changes, and its bytes against the
// library driven directly on the same samples; DAB frames read back by
// aenc-dab-info.
#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "aenc.h"
#include "decoders.h"
#include "encode_helpers.h"
#include "gst_test_util.h"

namespace {

constexpr int kDelay = 481;

struct GstInit : ::testing::Environment {
  void SetUp() override { gst_init(nullptr, nullptr); }
};
const auto* const kGst = ::testing::AddGlobalTestEnvironment(new GstInit);

// A test signal: two tones, different in each channel, at 16-bit scale.
std::vector<int16_t> Signal(int rate, int channels, int samples, int seed = 0) {
  std::vector<int16_t> v(static_cast<size_t>(samples * channels));
  for (int i = 0; i < samples; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double f = 440.0 * (c + 1) + 37.0 * seed;
      v[static_cast<size_t>(i * channels + c)] =
          static_cast<int16_t>(std::lround(9000.0 * std::sin(2 * M_PI * f * i / rate)));
    }
  }
  return v;
}

std::string RawCaps(const char* format, int rate, int channels) {
  return "audio/x-raw,format=" + std::string(format) +
         ",layout=interleaved,rate=" + std::to_string(rate) +
         ",channels=" + std::to_string(channels);
}

struct Harness {
  GstHarness* h;
  explicit Harness(const char* launch = "aencmp2enc") : h(gst_harness_new_parse(launch)) {}
  ~Harness() { gst_harness_teardown(h); }
  GstElement* element() { return gst_harness_find_element(h, "aencmp2enc"); }
};

// Pushes bytes as one buffer stamped from sample offset `first` on.
GstFlowReturn Push(GstHarness* h, const void* data, size_t bytes, int bpf, int rate,
                   uint64_t first) {
  GstBuffer* b = gst_buffer_new_allocate(nullptr, bytes, nullptr);
  gst_buffer_fill(b, 0, data, bytes);
  const uint64_t n = bytes / static_cast<size_t>(bpf);
  GST_BUFFER_PTS(b) = gst_util_uint64_scale_int(first, GST_SECOND, rate);
  GST_BUFFER_DURATION(b) =
      gst_util_uint64_scale_int(first + n, GST_SECOND, rate) - GST_BUFFER_PTS(b);
  return gst_harness_push(h, b);
}

struct Frame {
  std::vector<uint8_t> bytes;
  GstClockTime pts, duration;
};

std::vector<Frame> PullAll(GstHarness* h) {
  std::vector<Frame> out;
  while (GstBuffer* b = gst_harness_try_pull(h)) {
    Frame f;
    f.bytes.resize(gst_buffer_get_size(b));
    gst_buffer_extract(b, 0, f.bytes.data(), f.bytes.size());
    f.pts = GST_BUFFER_PTS(b);
    f.duration = GST_BUFFER_DURATION(b);
    out.push_back(std::move(f));
    gst_buffer_unref(b);
  }
  return out;
}

std::vector<uint8_t> Joined(const std::vector<Frame>& frames) {
  std::vector<uint8_t> s;
  for (const Frame& f : frames) s.insert(s.end(), f.bytes.begin(), f.bytes.end());
  return s;
}

// Pushes the whole signal in buffers of the given sizes (cycled), then EOS.
std::vector<Frame> Encode(GstHarness* h, const std::vector<int16_t>& pcm, int rate, int channels,
                          const std::vector<int>& sizes = {1152}) {
  gst_harness_set_src_caps_str(h, RawCaps("S16LE", rate, channels).c_str());
  const int samples = static_cast<int>(pcm.size()) / channels;
  int at = 0;
  for (size_t k = 0; at < samples; ++k) {
    const int n = std::min(sizes[k % sizes.size()], samples - at);
    EXPECT_EQ(Push(h, pcm.data() + at * channels, static_cast<size_t>(n * channels * 2),
                   2 * channels, rate, static_cast<uint64_t>(at)),
              GST_FLOW_OK);
    at += n;
  }
  EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
  return PullAll(h);
}

// The same signal through the library directly (the test helper's calls):
// 16-bit samples at gain 1, with the delay's worth of silence after them so
// that the calls run until every sample is past it, as the element's do.
// s gives the layer, mode, bitrate, profile and options; the rest is the
// element's.
std::vector<uint8_t> EncodeDirectly(const std::vector<int16_t>& pcm, int channels, int rate,
                                    aenc::test::Settings s) {
  s.sampleRate = rate;
  s.original = 1;
  s.lowerSamplingRates = 1;
  const size_t samples = pcm.size() / static_cast<size_t>(channels);
  std::vector<int32_t> l(samples + kDelay, 0), r(samples + kDelay, 0);
  for (size_t i = 0; i < samples; ++i) {
    l[i] = pcm[i * static_cast<size_t>(channels)];
    r[i] = pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(channels) - 1];
  }
  const aenc::test::Encoded e = aenc::test::EncodeSignal(s, l, r);
  EXPECT_TRUE(e.allConfigured);
  return e.stream;
}

std::vector<uint8_t> EncodeDirectly(const std::vector<int16_t>& pcm, int channels, int rate,
                                    int layer, int mode, int kbps, int profile) {
  aenc::test::Settings s;
  s.layer = layer;
  s.mode = mode;
  s.bitrate = static_cast<uint32_t>(kbps) * 1000u;
  s.profile = profile;
  return EncodeDirectly(pcm, channels, rate, s);
}

GstStructure* OutputCaps(GstHarness* h, GstCaps** keep) {
  *keep = gst_pad_get_current_caps(h->sinkpad);
  return *keep != nullptr ? gst_caps_get_structure(*keep, 0) : nullptr;
}

TEST(Element, NegotiatesEveryFormatRateAndChannelCountAndRefusesTheRest) {
  for (const char* format : {"S16LE", "S32LE", "F32LE"}) {
    for (int rate : {16000, 22050, 24000, 32000, 44100, 48000}) {
      for (int channels : {1, 2}) {
        SCOPED_TRACE(RawCaps(format, rate, channels));
        Harness t;
        gst_harness_set_src_caps_str(t.h, RawCaps(format, rate, channels).c_str());
        const int bpf = channels * (std::strcmp(format, "S16LE") == 0 ? 2 : 4);
        std::vector<uint8_t> zeros(static_cast<size_t>(1152 * bpf), 0);
        ASSERT_EQ(Push(t.h, zeros.data(), zeros.size(), bpf, rate, 0), GST_FLOW_OK);
        GstCaps* caps = nullptr;
        GstStructure* s = OutputCaps(t.h, &caps);
        ASSERT_NE(s, nullptr);
        int v = 0;
        gboolean parsed = FALSE;
        EXPECT_STREQ(gst_structure_get_name(s), "audio/mpeg");
        EXPECT_TRUE(gst_structure_get_int(s, "mpegversion", &v) && v == 1);
        EXPECT_TRUE(gst_structure_get_int(s, "mpegaudioversion", &v) &&
                    v == (rate < 32000 ? 2 : 1));
        EXPECT_TRUE(gst_structure_get_int(s, "layer", &v) && v == 2);
        EXPECT_TRUE(gst_structure_get_int(s, "rate", &v) && v == rate);
        EXPECT_TRUE(gst_structure_get_int(s, "channels", &v) && v == channels);
        EXPECT_TRUE(gst_structure_get_boolean(s, "parsed", &parsed) && parsed);
        gst_caps_unref(caps);
        ASSERT_EQ(gst_harness_buffers_received(t.h), 1u);
      }
    }
  }
  // Rates, channel counts and formats the encoder does not take.
  for (const std::string& caps :
       {RawCaps("S16LE", 8000, 2), RawCaps("S16LE", 96000, 2), RawCaps("S16LE", 44100, 3),
        RawCaps("S24LE", 44100, 2), RawCaps("F64LE", 48000, 1), RawCaps("S16BE", 48000, 2)}) {
    Harness t;
    GstElement* e = t.element();
    GstPad* sink = gst_element_get_static_pad(e, "sink");
    GstCaps* c = gst_caps_from_string(caps.c_str());
    EXPECT_FALSE(gst_pad_query_accept_caps(sink, c)) << caps;
    gst_caps_unref(c);
    gst_object_unref(sink);
    gst_object_unref(e);
  }
}

// Invalid settings refuse to negotiate with an element error that names the
// setting, and no buffer leaves the element.
TEST(Element, InvalidSettingsRefuseToNegotiateNamingTheSetting) {
  struct Case {
    const char* launch;
    int rate, channels;
    const char* message;
  } cases[] = {
      {"aencmp2enc bitrate=384 mode=mono", 48000, 1, "bitrate: 384 kbit/s is not allowed"},
      {"aencmp2enc bitrate=192", 24000, 2, "choose one of: 8, 16, 24"},
      {"aencmp2enc bitrate=40 layer=1", 48000, 2, "bitrate: 40 kbit/s"},
      {"aencmp2enc bitrate=33", 44100, 2, "bitrate: 33 kbit/s"},
      // What DAB frames do not take.
      {"aencmp2enc dab=true", 44100, 2, "dab: DAB audio frames are 48000 or 24000 Hz, not 44100"},
      {"aencmp2enc dab=true", 16000, 1, "not 16000 Hz"},
      {"aencmp2enc dab=true layer=1 bitrate=192", 48000, 2, "layer: DAB audio frames are Layer II"},
      {"aencmp2enc dab=true error-protection=false", 24000, 2, "error-protection: DAB audio"},
      {"aencmp2enc dab=true emphasis=ccit", 48000, 2, "emphasis: DAB audio frames have no"},
      {"aencmp2enc dab=true pad-length=7", 48000, 2, "pad-length: 7 is not a PAD length"},
      {"aencmp2enc dab=true pad-length=2 dls=News", 48000, 2, "dls needs 6 or more"},
      {"aencmp2enc dab=true pad-length=6 sls=/", 48000, 2, "sls needs 8 or more"},
      {"aencmp2enc dab=true sls=/nonexistent-aenc", 48000, 2, "sls: /nonexistent-aenc is not a"},
      {"aencmp2enc dab=true bitrate=8 pad-length=58", 24000, 1,
       "pad-length: 58 PAD bytes leave no room for the audio at 8 kbit/s (mono at 24000 Hz); "
       "choose a smaller pad-length or a bitrate of: 16, 24"},
      // VBR's range, free format's rate, and what goes with neither.
      {"aencmp2enc vbr=true vbr-max-bitrate=200", 48000, 2,
       "vbr-max-bitrate: 200 kbit/s is not allowed in Layer II joint stereo at 48000 Hz; choose "
       "one of: 64, 96, 112, 128, 160, 192, 224, 256, 320, 384"},
      {"aencmp2enc vbr=true vbr-min-bitrate=32", 44100, 2,
       "vbr-min-bitrate: 32 kbit/s is not allowed in Layer II joint stereo"},
      {"aencmp2enc vbr=true layer=1 vbr-max-bitrate=384", 24000, 1,
       "vbr-max-bitrate: 384 kbit/s is not allowed in MPEG-2 Layer I mono at 24000 Hz"},
      {"aencmp2enc vbr=true mode=mono vbr-min-bitrate=64 vbr-max-bitrate=48", 48000, 2,
       "vbr-min-bitrate: 64 kbit/s is above the highest rate, 48 kbit/s"},
      {"aencmp2enc vbr=true dab=true", 48000, 2, "vbr: DAB audio frames have one bit rate"},
      {"aencmp2enc free-format=true dab=true", 24000, 2, "free-format: DAB audio frames have"},
      {"aencmp2enc vbr=true free-format=true", 44100, 2,
       "free-format: a free-format stream has one bit rate"},
      {"aencmp2enc free-format=true bitrate=385", 48000, 2,
       "bitrate: 385 kbit/s is outside free format's 64 to 384 kbit/s in Layer II joint stereo "
       "at 48000 Hz"},
      {"aencmp2enc free-format=true bitrate=161", 24000, 1,
       "bitrate: 161 kbit/s is outside free format's 8 to 160 kbit/s in MPEG-2 Layer II mono"},
      {"aencmp2enc free-format=true layer=1 bitrate=63", 44100, 2,
       "bitrate: 63 kbit/s is outside free format's 64 to 448 kbit/s in Layer I joint stereo"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.launch);
    Harness t(k.launch);
    GstBus* bus = gst_bus_new();
    GstElement* e = t.element();
    gst_element_set_bus(e, bus);
    gst_harness_set_src_caps_str(t.h, RawCaps("S16LE", k.rate, k.channels).c_str());
    std::vector<int16_t> pcm(static_cast<size_t>(1152 * k.channels), 0);
    EXPECT_EQ(Push(t.h, pcm.data(), pcm.size() * 2, 2 * k.channels, k.rate, 0),
              GST_FLOW_NOT_NEGOTIATED);
    EXPECT_EQ(gst_harness_buffers_received(t.h), 0u);
    GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    ASSERT_NE(m, nullptr);
    GError* error = nullptr;
    gst_message_parse_error(m, &error, nullptr);
    EXPECT_NE(std::string(error->message).find(k.message), std::string::npos) << error->message;
    g_error_free(error);
    gst_message_unref(m);
    gst_element_set_bus(e, nullptr);
    gst_object_unref(e);
    gst_object_unref(bus);
  }
}

// Buffers of odd sizes: one frame per buffer out, stamped without gaps with
// exact durations, and after EOS exactly the frames that hold every sample.
TEST(Element, TimestampsRunOnWithExactDurationsAndEosDrainsEverySample) {
  for (int layer : {2, 1}) {
    for (int rate : {44100, 22050, 48000}) {
      SCOPED_TRACE(std::to_string(layer) + " " + std::to_string(rate));
      const std::string launch =
          "aencmp2enc layer=" + std::to_string(layer) + (layer == 1 ? " bitrate=192" : "");
      Harness t(launch.c_str());
      // The delay needs one call more than the input fills.
      const int samples = 1152 * 40 + 1000;
      const std::vector<int16_t> pcm = Signal(rate, 2, samples);
      const std::vector<Frame> frames = Encode(t.h, pcm, rate, 2, {1, 777, 4095, 13, 1153, 999});
      const int per = layer == 1 ? 384 : 1152;
      const size_t expected = static_cast<size_t>((samples + kDelay + 1151) / 1152 * (1152 / per));
      ASSERT_EQ(frames.size(), expected);
      for (size_t k = 0; k < frames.size(); ++k) {
        const GstClockTime pts = gst_util_uint64_scale_int(k * per, GST_SECOND, rate);
        const GstClockTime end = gst_util_uint64_scale_int((k + 1) * per, GST_SECOND, rate);
        ASSERT_EQ(frames[k].pts, pts) << k;
        ASSERT_EQ(frames[k].duration, end - pts) << k;
        ASSERT_EQ(frames[k].bytes[0], 0xFF) << k;  // each buffer starts a frame
      }
      const std::vector<uint8_t> stream = Joined(frames);
      const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(stream);
      ASSERT_EQ(d.errors, 0);
      ASSERT_EQ(d.frames.size(), frames.size());
      EXPECT_GE(d.pcm.size() / 2, static_cast<size_t>(samples + kDelay));
      // Reported latency: the delay and one call's samples.
      GstElement* e = t.element();
      GstClockTime min = 0, max = 0;
      gst_audio_encoder_get_latency(GST_AUDIO_ENCODER(e), &min, &max);
      EXPECT_EQ(min, gst_util_uint64_scale_int(kDelay + 1152, GST_SECOND, rate));
      EXPECT_EQ(max, min);
      gst_object_unref(e);
    }
  }
}

// The frames that a sink keeps, and the segment it kept them by.
struct Rendered {
  std::vector<Frame> frames;
  GstSegment segment;
};

void OnHandoff(GstElement*, GstBuffer* b, GstPad* pad, gpointer data) {
  Rendered* r = static_cast<Rendered*>(data);
  Frame f;
  f.bytes.resize(gst_buffer_get_size(b));
  gst_buffer_extract(b, 0, f.bytes.data(), f.bytes.size());
  f.pts = GST_BUFFER_PTS(b);
  f.duration = GST_BUFFER_DURATION(b);
  r->frames.push_back(std::move(f));
  if (GstEvent* e = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
    gst_event_copy_segment(e, &r->segment);
    gst_event_unref(e);
  }
}

// Whatever upstream's segment says, a sink keeps every frame and each lies
// within the segment it gets (so that a decoder after it cuts none of its
// samples): the decoded stream holds every input sample inside upstream's
// segment after the delay. A demuxer's segment stops at the last input
// sample; the frames that hold the delay and the last call run on past it.
TEST(Element, EverySampleInsideUpstreamsSegmentReachesTheSink) {
  struct Case {
    int layer, rate, samples;
    int first;               // sample offset of the first buffer and the segment's start
    int stop;                // sample offset of the segment's stop; -1: open, 0: the end
    const char* extra = "";  // more settings
  } cases[] = {
      {2, 48000, 1152 * 9 + 700, 0, -1},              // raw: no stop
      {2, 44100, 1152 * 9 + 700, 0, 0},               // the last frame would start after the stop
      {2, 44100, 1152 * 9 + 100, 0, 0},               // the last frame would end after it
      {1, 32000, 1152 * 8 + 1000, 0, 0},              // Layer I: the last three frames
      {2, 16000, 1152 * 7 + 1100, 8000, 0},           // a segment from 0.5 s on
      {2, 48000, 1152 * 9 + 700, 0, 1152 * 5 + 900},  // a stop inside the input clips it
      {2, 24000, 1152 * 9 + 700, 0, 0, " dab=true"},  // DAB frames, one call late
      {2, 48000, 1152 * 9 + 100, 0, 0, " dab=true"},
  };
  // A lambda, so that a failed assertion ends only its case.
  const auto check = [](const Case& k) {
    SCOPED_TRACE(std::to_string(k.layer) + " " + std::to_string(k.rate) + " " +
                 std::to_string(k.samples) + " " + std::to_string(k.stop) + k.extra);
    const std::string launch = "aencmp2enc layer=" + std::to_string(k.layer) +
                               (k.layer == 1 ? " bitrate=192" : "") + k.extra +
                               " ! fakesink name=sink sync=false signal-handoffs=true";
    Harness t(launch.c_str());
    Rendered rendered;
    gst_segment_init(&rendered.segment, GST_FORMAT_UNDEFINED);
    GstElement* sink = gst_harness_find_element(t.h, "fakesink");
    g_signal_connect(sink, "handoff", G_CALLBACK(OnHandoff), &rendered);
    gst_harness_set_src_caps_str(t.h, RawCaps("S16LE", k.rate, 2).c_str());
    const int end = k.first + k.samples;
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = segment.time = gst_util_uint64_scale_int(k.first, GST_SECOND, k.rate);
    if (k.stop >= 0)
      segment.stop =
          gst_util_uint64_scale_int(k.stop > 0 ? k.first + k.stop : end, GST_SECOND, k.rate);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_segment(&segment)));
    const std::vector<int16_t> pcm = Signal(k.rate, 2, k.samples);
    for (int at = 0; at < k.samples; at += 1000) {
      const int n = std::min(1000, k.samples - at);
      ASSERT_EQ(Push(t.h, pcm.data() + 2 * at, static_cast<size_t>(n) * 4, 4, k.rate,
                     static_cast<uint64_t>(k.first + at)),
                GST_FLOW_OK);
    }
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    gst_object_unref(sink);

    // The samples inside upstream's segment, in whole calls after the delay.
    const int inside = k.stop > 0 ? k.stop : k.samples;
    const size_t calls = static_cast<size_t>((inside + kDelay + 1151) / 1152);
    const int per = k.layer == 1 ? 384 : 1152;
    ASSERT_EQ(rendered.frames.size(), calls * static_cast<size_t>(1152 / per));
    ASSERT_EQ(rendered.segment.format, GST_FORMAT_TIME);
    const GstClockTime start = gst_util_uint64_scale_int(k.first, GST_SECOND, k.rate);
    EXPECT_EQ(rendered.segment.start, start);
    for (size_t f = 0; f < rendered.frames.size(); ++f) {
      const Frame& frame = rendered.frames[f];
      ASSERT_EQ(frame.pts, start + gst_util_uint64_scale_int(f * per, GST_SECOND, k.rate)) << f;
      if (rendered.segment.stop != GST_CLOCK_TIME_NONE) {
        ASSERT_LE(frame.pts + frame.duration, rendered.segment.stop) << f;
      }
    }
    const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(Joined(rendered.frames));
    ASSERT_EQ(d.errors, 0);
    EXPECT_GE(d.pcm.size() / 2, static_cast<size_t>(inside + kDelay));
    EXPECT_EQ(d.pcm.size() / 2, calls * 1152);
  };
  for (const Case& k : cases) check(k);
}

// A gap in upstream's timestamps carries over to the frames: their stamps
// jump once, by the gap, and run on from there with exact durations (DAB
// frames too, which leave a call late).
void CheckAGapMovesTheStampsOnce(const char* launch) {
  SCOPED_TRACE(launch);
  const int rate = 48000;
  const std::vector<int16_t> pcm = Signal(rate, 2, 1152 * 20);
  Harness t(launch);
  gst_harness_set_src_caps_str(t.h, RawCaps("S16LE", rate, 2).c_str());
  for (int k = 0; k < 20; ++k) {
    GstBuffer* b = gst_buffer_new_allocate(nullptr, 1152 * 4, nullptr);
    gst_buffer_fill(b, 0, pcm.data() + 2 * 1152 * k, 1152 * 4);
    const uint64_t at = 1152u * static_cast<unsigned>(k) + (k >= 10 ? rate : 0);  // 1 s gap
    GST_BUFFER_PTS(b) = gst_util_uint64_scale_int(at, GST_SECOND, rate);
    GST_BUFFER_DURATION(b) = gst_util_uint64_scale_int(1152, GST_SECOND, rate);
    if (k == 10) GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DISCONT);
    ASSERT_EQ(gst_harness_push(t.h, b), GST_FLOW_OK);
  }
  ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
  const std::vector<Frame> frames = PullAll(t.h);
  ASSERT_EQ(frames.size(), 21u);
  const GstClockTime frame = gst_util_uint64_scale_int(1152, GST_SECOND, rate);
  int jumps = 0;
  for (size_t k = 0; k + 1 < frames.size(); ++k) {
    EXPECT_NEAR(static_cast<double>(frames[k].duration), static_cast<double>(frame), 1.0) << k;
    const GstClockTime end = frames[k].pts + frames[k].duration;
    if (frames[k + 1].pts == end) continue;
    ++jumps;
    EXPECT_NEAR(static_cast<double>(frames[k + 1].pts - end), static_cast<double>(GST_SECOND),
                static_cast<double>(frame))
        << k;
  }
  EXPECT_EQ(frames[0].pts, 0u);
  EXPECT_EQ(jumps, 1);
}

TEST(Element, AGapUpstreamMovesTheStampsOnce) {
  for (const char* launch : {"aencmp2enc", "aencmp2enc dab=true"})
    CheckAGapMovesTheStampsOnce(launch);
}

// The element's bytes are the library's on the same samples, and the three
// input formats give the same bytes for the same values.
TEST(Element, BytesEqualTheLibraryDrivenDirectlyForEveryFormat) {
  const int rate = 48000, samples = 1152 * 12 + 100;
  const std::vector<int16_t> pcm = Signal(rate, 2, samples, 3);
  struct Setting {
    const char* launch;
    int layer, mode, kbps, profile;
  } settings[] = {
      {"aencmp2enc", 2, 1, 192, AENC_PROFILE_TUNED},
      {"aencmp2enc profile=standard mode=stereo bitrate=256", 2, 0, 256, AENC_PROFILE_STANDARD},
      {"aencmp2enc layer=1 bitrate=384 mode=joint", 1, 1, 384, AENC_PROFILE_TUNED},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.launch);
    Harness t(s.launch);
    const std::vector<uint8_t> element = Joined(Encode(t.h, pcm, rate, 2, {1000}));
    EXPECT_EQ(element, EncodeDirectly(pcm, 2, rate, s.layer, s.mode, s.kbps, s.profile));
  }
  // The same values as 32-bit integers and as floats.
  std::vector<int32_t> s32(pcm.size());
  std::vector<float> f32(pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    s32[i] = static_cast<int32_t>(pcm[i]) * 65536;
    f32[i] = static_cast<float>(pcm[i]) / 32768.0f;
  }
  const std::vector<uint8_t> reference =
      EncodeDirectly(pcm, 2, rate, 2, 1, 192, AENC_PROFILE_TUNED);
  for (int which = 0; which < 2; ++which) {
    Harness t;
    gst_harness_set_src_caps_str(t.h, RawCaps(which == 0 ? "S32LE" : "F32LE", rate, 2).c_str());
    const void* data = which == 0 ? static_cast<const void*>(s32.data()) : f32.data();
    ASSERT_EQ(Push(t.h, data, s32.size() * 4, 8, rate, 0), GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    EXPECT_EQ(Joined(PullAll(t.h)), reference) << which;
  }
  // Full-scale floats in range are not clipped: +-1.0 reaches the encoder
  // as +-32768 at 16-bit scale, and the decoded level follows.
  std::vector<float> loud(static_cast<size_t>(2 * samples));
  for (int i = 0; i < samples; ++i)
    loud[static_cast<size_t>(2 * i)] = loud[static_cast<size_t>(2 * i + 1)] =
        static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / rate));
  Harness t("aencmp2enc bitrate=384 mode=stereo");
  gst_harness_set_src_caps_str(t.h, RawCaps("F32LE", rate, 2).c_str());
  ASSERT_EQ(Push(t.h, loud.data(), loud.size() * 4, 8, rate, 0), GST_FLOW_OK);
  ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
  const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(Joined(PullAll(t.h)));
  ASSERT_EQ(d.errors, 0);
  double sum = 0;
  size_t n = 0;
  for (size_t i = 2 * 2000; i + 2 * 2000 < d.pcm.size(); ++i, ++n) sum += d.pcm[i] * d.pcm[i];
  EXPECT_NEAR(std::sqrt(sum / static_cast<double>(n)), 1.0 / std::sqrt(2.0), 0.02);
}

// The properties reach the header of every frame.
TEST(Element, PropertiesReachTheStream) {
  struct Case {
    const char* launch;
    int rate, channels;
    int layer, kbps, mode, protectionBit, copyright, original, emphasis;
  } cases[] = {
      {"aencmp2enc", 44100, 2, 2, 192, 1, 0, 0, 1, 0},
      {"aencmp2enc bitrate=128 mode=dual error-protection=false copyright=true original=false "
       "emphasis=ccit",
       48000, 2, 2, 128, 2, 1, 1, 0, 3},
      {"aencmp2enc layer=1 bitrate=224 mode=stereo emphasis=5", 32000, 2, 1, 224, 0, 0, 0, 1, 1},
      {"aencmp2enc mode=mono", 48000, 2, 2, 96, 3, 0, 0, 1, 0},   // two channels mixed to mono
      {"aencmp2enc mode=joint", 22050, 1, 2, 96, 1, 0, 0, 1, 0},  // mono into both channels
      {"aencmp2enc", 16000, 1, 2, 32, 3, 0, 0, 1, 0},
      {"aencmp2enc high-quality=true profile=standard", 24000, 2, 2, 96, 1, 0, 0, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.launch);
    Harness t(k.launch);
    const std::vector<Frame> frames =
        Encode(t.h, Signal(k.rate, k.channels, 1152 * 8), k.rate, k.channels);
    ASSERT_FALSE(frames.empty());
    const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(Joined(frames));
    ASSERT_EQ(d.errors, 0);
    for (const Frame& f : frames) {
      const uint8_t* h = f.bytes.data();
      ASSERT_EQ(((h[1] >> 1) & 3), k.layer == 1 ? 3 : 2);
      ASSERT_EQ(h[1] & 1, k.protectionBit);
      ASSERT_EQ((h[1] >> 3) & 1, k.rate < 32000 ? 0 : 1);
      ASSERT_EQ(h[3] >> 6 == 3, k.mode == 3);
      if (k.mode == 2) {
        ASSERT_EQ(h[3] >> 6, 2);
      }
      ASSERT_EQ((h[3] >> 3) & 1, k.copyright);
      ASSERT_EQ((h[3] >> 2) & 1, k.original);
      ASSERT_EQ(h[3] & 3, k.emphasis);
    }
    EXPECT_EQ(d.frames[0].bitrate, k.kbps);
    EXPECT_EQ(d.frames[0].rate, k.rate);
    EXPECT_EQ(d.channels, k.mode == 3 ? 1 : 2);
  }
}

// A flush (a seek) and a caps change start a new stream: the bytes after it
// are those of a fresh element.
void CheckFlushAndCapsChange(const char* launch, int rateA, int rateB) {
  SCOPED_TRACE(launch);
  const std::vector<int16_t> a = Signal(rateA, 2, 1152 * 6, 1);
  const std::vector<int16_t> b = Signal(rateB, 1, 1152 * 5, 2);
  Harness fresh(launch);
  const std::vector<uint8_t> freshA = Joined(Encode(fresh.h, a, rateA, 2));
  Harness freshMono(launch);
  const std::vector<uint8_t> freshB = Joined(Encode(freshMono.h, b, rateB, 1));

  Harness t(launch);
  gst_harness_set_src_caps_str(t.h, RawCaps("S16LE", rateA, 2).c_str());
  ASSERT_EQ(Push(t.h, b.data(), 1152 * 2 * 2, 4, rateA, 0), GST_FLOW_OK);  // something else first
  ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_flush_start()));
  ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_flush_stop(TRUE)));
  PullAll(t.h);
  gst_harness_set_src_caps_str(t.h, RawCaps("S16LE", rateA, 2).c_str());
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_segment(&segment)));
  for (int at = 0; at < 1152 * 6; at += 1152)
    ASSERT_EQ(Push(t.h, a.data() + 2 * at, 1152 * 4, 4, rateA, static_cast<uint64_t>(at)),
              GST_FLOW_OK);
  // New caps: the old stream is drained, then a new one starts.
  gst_harness_set_src_caps_str(t.h, RawCaps("S16LE", rateB, 1).c_str());
  const std::vector<uint8_t> first = Joined(PullAll(t.h));
  EXPECT_EQ(first, freshA);
  for (int at = 0; at < 1152 * 5; at += 1152)
    ASSERT_EQ(Push(t.h, b.data() + at, 1152 * 2, 2, rateB, static_cast<uint64_t>(at)), GST_FLOW_OK);
  ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
  EXPECT_EQ(Joined(PullAll(t.h)), freshB);
}

TEST(Element, FlushAndCapsChangeRestartCleanly) {
  CheckFlushAndCapsChange("aencmp2enc", 44100, 48000);
  // VBR and free format: the rates and the padding start afresh.
  CheckFlushAndCapsChange("aencmp2enc vbr=true", 44100, 22050);
  CheckFlushAndCapsChange("aencmp2enc free-format=true bitrate=201", 48000, 44100);
  // DAB: the held frame of the old stream is drained or dropped, and the PAD
  // starts afresh.
  CheckFlushAndCapsChange("aencmp2enc dab=true dls=\"A label\"", 24000, 48000);
}

// A signal whose frames need different bit rates: a soft two-tone, loud
// noise and silence in turn, 4000 samples each.
std::vector<int16_t> Varied(int rate, int channels, int samples) {
  std::vector<int16_t> v(static_cast<size_t>(samples * channels));
  uint32_t noise = 12345;
  for (int i = 0; i < samples; ++i) {
    for (int c = 0; c < channels; ++c) {
      double x = 0;
      switch (i / 4000 % 3) {
        case 0:
          x = 2000.0 * std::sin(2 * M_PI * 440.0 * (c + 1) * i / rate);
          break;
        case 1:
          noise = noise * 1664525u + 1013904223u;
          x = static_cast<double>(static_cast<int>(noise >> 17) - 16384) * 1.5;
          break;
        default:
          break;
      }
      v[static_cast<size_t>(i * channels + c)] = static_cast<int16_t>(std::lround(x));
    }
  }
  return v;
}

// The tags the element sent after its caps.
GstTagList* SentTags(GstHarness* h) {
  GstEvent* e = gst_pad_get_sticky_event(h->sinkpad, GST_EVENT_TAG, 0);
  if (e == nullptr) return nullptr;
  GstTagList* tags = nullptr;
  gst_event_parse_tag(e, &tags);
  tags = gst_tag_list_copy(tags);
  gst_event_unref(e);
  return tags;
}

guint TagUint(const GstTagList* tags, const char* tag) {
  guint v = 0;
  return tags != nullptr && gst_tag_list_get_uint(tags, tag, &v) ? v : 0;
}

// VBR: each frame's rate is its own, within the range asked for, and each
// buffer is exactly the frame its header describes; the stamps run on
// without gaps with the durations of the frames' samples, and EOS drains
// every input sample. libmpg123 and libmad (every CRC checked) read every
// frame. The caps name no bit rate; the tags give the range.
TEST(ElementVbr, RatesChangeWhileStampsDurationsAndTheDrainStayExact) {
  struct Case {
    const char* settings;
    int layer, rate, channels;
    int minKbps, maxKbps;  // the range the stream must keep to
  } cases[] = {
      {"", 2, 44100, 2, 64, 384},
      {" layer=1 vbr-level=3", 1, 48000, 2, 64, 448},
      {" vbr-min-bitrate=32 vbr-max-bitrate=128 vbr-level=-5", 2, 22050, 1, 32, 128},
      {" profile=standard mode=stereo vbr-max-bitrate=256 vbr-level=8", 2, 32000, 2, 64, 256},
      {" mode=mono", 2, 16000, 2, 8, 160},
  };
  const auto check = [](const Case& k) {
    SCOPED_TRACE(std::string(k.settings) + " " + std::to_string(k.rate));
    Harness t(("aencmp2enc vbr=true" + std::string(k.settings)).c_str());
    const int samples = 1152 * 30 + 700;
    const std::vector<Frame> frames = Encode(t.h, Varied(k.rate, k.channels, samples), k.rate,
                                             k.channels, {1, 777, 4095, 13, 1153, 999});
    const int per = k.layer == 1 ? 384 : 1152;
    const size_t calls = static_cast<size_t>((samples + kDelay + 1151) / 1152);
    ASSERT_EQ(frames.size(), calls * static_cast<size_t>(1152 / per));
    for (size_t f = 0; f < frames.size(); ++f) {
      const GstClockTime pts = gst_util_uint64_scale_int(f * per, GST_SECOND, k.rate);
      const GstClockTime end = gst_util_uint64_scale_int((f + 1) * per, GST_SECOND, k.rate);
      ASSERT_EQ(frames[f].pts, pts) << f;
      ASSERT_EQ(frames[f].duration, end - pts) << f;
    }
    const std::vector<uint8_t> stream = Joined(frames);
    const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(stream);
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.frames.size(), frames.size());
    std::vector<int> used;
    for (size_t f = 0; f < frames.size(); ++f) {
      const aenc::test::FrameInfo& info = d.frames[f];
      ASSERT_GE(info.bitrate, k.minKbps) << f;
      ASSERT_LE(info.bitrate, k.maxKbps) << f;
      ASSERT_EQ(frames[f].bytes.size(), static_cast<size_t>(info.framesize)) << f;
      if (std::find(used.begin(), used.end(), info.bitrate) == used.end())
        used.push_back(info.bitrate);
    }
    EXPECT_GE(used.size(), 3u);
    const size_t out = d.pcm.size() / static_cast<size_t>(d.channels);
    EXPECT_EQ(out, calls * 1152);
    EXPECT_GE(out, static_cast<size_t>(samples + kDelay));
    const aenc::test::MadResult mad = aenc::test::DecodeWithMad(stream);
    EXPECT_EQ(mad.frames, static_cast<int>(frames.size()));
    EXPECT_EQ(mad.crcErrors, 0);
    EXPECT_EQ(mad.otherErrors, 0);

    GstCaps* caps = nullptr;
    GstStructure* s = OutputCaps(t.h, &caps);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(gst_structure_has_field(s, "bitrate"));
    gst_caps_unref(caps);
    GstTagList* tags = SentTags(t.h);
    EXPECT_EQ(TagUint(tags, GST_TAG_MAXIMUM_BITRATE), static_cast<guint>(k.maxKbps * 1000));
    EXPECT_EQ(TagUint(tags, GST_TAG_MINIMUM_BITRATE), static_cast<guint>(k.minKbps * 1000));
    EXPECT_EQ(TagUint(tags, GST_TAG_BITRATE), 0u);
    if (tags != nullptr) gst_tag_list_unref(tags);
  };
  for (const Case& k : cases) check(k);
}

// Free format: every frame carries bit rate index 0, and the frames' lengths
// add up to the rate asked for (padded at 44.1 and 22.05 kHz, and where the
// rate does not divide evenly). libmad, which decodes free format, reads
// every frame without a CRC error, to the drained length and the input's
// level.
TEST(ElementFreeFormat, LibmadDecodesEveryFrameToTheRightLengthAndLevel) {
  struct Case {
    const char* settings;
    int layer, rate, channels, kbps;
    bool mono;  // coded as one channel
  } cases[] = {
      {"bitrate=201", 2, 44100, 2, 201, false},
      {"bitrate=75 mode=mono", 2, 48000, 2, 75, true},
      {"layer=1 bitrate=333 mode=stereo", 1, 32000, 2, 333, false},
      {"bitrate=45", 2, 22050, 1, 45, true},
  };
  const auto check = [](const Case& k) {
    SCOPED_TRACE(std::string(k.settings) + " " + std::to_string(k.rate));
    Harness t(("aencmp2enc free-format=true " + std::string(k.settings)).c_str());
    const int samples = 1152 * 25 + 300;
    const std::vector<int16_t> pcm = Signal(k.rate, k.channels, samples);
    const std::vector<Frame> frames = Encode(t.h, pcm, k.rate, k.channels, {1000});
    const int per = k.layer == 1 ? 384 : 1152;
    const size_t calls = static_cast<size_t>((samples + kDelay + 1151) / 1152);
    ASSERT_EQ(frames.size(), calls * static_cast<size_t>(1152 / per));
    size_t total = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
      ASSERT_EQ(frames[f].bytes[0], 0xFF) << f;
      ASSERT_EQ(frames[f].bytes[2] >> 4, 0) << f;
      total += frames[f].bytes.size();
    }
    const double mean = per / 8.0 * k.kbps * 1000.0 / k.rate;
    const double slot = k.layer == 1 ? 4 : 1;
    EXPECT_NEAR(static_cast<double>(total), mean * static_cast<double>(frames.size()), slot);

    const aenc::test::MadResult mad = aenc::test::DecodeWithMad(Joined(frames));
    ASSERT_EQ(mad.frames, static_cast<int>(frames.size()));
    EXPECT_EQ(mad.crcErrors, 0);
    EXPECT_EQ(mad.otherErrors, 0);
    const int channels = k.mono ? 1 : 2;
    ASSERT_EQ(mad.channels, channels);
    ASSERT_EQ(mad.pcm.size() / static_cast<size_t>(channels), calls * 1152);
    // The level of what was coded (two channels mixed to one by their mean),
    // away from the ends.
    double in = 0, out = 0;
    size_t n = 0;
    for (int i = 2000; i + 2000 < samples; ++i, ++n) {
      const size_t at = static_cast<size_t>(i * k.channels);
      const double x = k.mono && k.channels == 2 ? (pcm[at] + pcm[at + 1]) / 2.0 : pcm[at];
      in += x * x / (32768.0 * 32768.0);
      const double y = mad.pcm[static_cast<size_t>(i + kDelay) * static_cast<size_t>(channels)];
      out += y * y;
    }
    EXPECT_NEAR(std::sqrt(out / static_cast<double>(n)), std::sqrt(in / static_cast<double>(n)),
                0.01);
  };
  for (const Case& k : cases) check(k);
}

// The rate and coding options reach the library as set: the element's bytes
// are those of the library given the same options (the properties at 0 give
// the library's defaults), the tags give the rate.
TEST(Element, RateAndCodingOptionsGiveTheLibrarysBytes) {
  using aenc::test::Settings;
  constexpr int kTuned = AENC_PROFILE_TUNED;
  struct Case {
    const char* launch;
    int rate, channels;
    Settings s;
  } cases[] = {
      {"aencmp2enc vbr=true",
       48000,
       2,
       {.layer = 2, .mode = 1, .bitrate = 384000, .profile = kTuned, .vbr = 1}},
      {"aencmp2enc vbr=true vbr-level=6 vbr-max-bitrate=256 vbr-min-bitrate=96 mode=stereo "
       "profile=standard",
       44100,
       2,
       {.layer = 2, .mode = 0, .bitrate = 256000, .vbr = 1, .vbrLevel = 6, .vbrMinBitrate = 96000}},
      {"aencmp2enc vbr=true layer=1 vbr-level=-4 mode=dual",
       32000,
       2,
       {.layer = 1, .mode = 2, .bitrate = 448000, .profile = kTuned, .vbr = 1, .vbrLevel = -4}},
      {"aencmp2enc vbr=true",
       22050,
       1,
       {.layer = 2, .mode = 3, .bitrate = 160000, .profile = kTuned, .vbr = 1}},
      {"aencmp2enc free-format=true bitrate=201",
       44100,
       2,
       {.layer = 2, .mode = 1, .bitrate = 201000, .profile = kTuned, .freeFormat = 1}},
      {"aencmp2enc free-format=true layer=1 bitrate=300 mode=stereo",
       48000,
       2,
       {.layer = 1, .mode = 0, .bitrate = 300000, .profile = kTuned, .freeFormat = 1}},
      {"aencmp2enc ath-level=-25 private-bit=true bitrate=160",
       48000,
       2,
       {.layer = 2,
        .mode = 1,
        .bitrate = 160000,
        .profile = kTuned,
        .athLevel = -25,
        .privateBit = 1}},
      {"aencmp2enc ath-level=30 profile=standard mode=joint bitrate=128",
       44100,
       2,
       {.layer = 2, .mode = 1, .bitrate = 128000, .athLevel = 30}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.launch);
    const std::vector<int16_t> pcm = Varied(k.rate, k.channels, 1152 * 12 + 100);
    Harness t(k.launch);
    const std::vector<uint8_t> element = Joined(Encode(t.h, pcm, k.rate, k.channels, {1000}));
    EXPECT_EQ(element, EncodeDirectly(pcm, k.channels, k.rate, k.s));
    if (k.s.vbr == 0) {
      GstTagList* tags = SentTags(t.h);
      EXPECT_EQ(TagUint(tags, GST_TAG_BITRATE), k.s.bitrate);
      EXPECT_EQ(TagUint(tags, GST_TAG_NOMINAL_BITRATE), k.s.bitrate);
      if (tags != nullptr) gst_tag_list_unref(tags);
    }
  }
}

// Counts GLib-GObject's warnings (a value out of a property's range).
void CountWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer data) {
  ++*static_cast<int*>(data);
}

// Values outside a property's range are refused with a warning and leave
// the property as it was; while the stream runs, the rate and coding
// properties keep the values it was opened with, and so does the stream.
TEST(Element, RateAndCodingPropertiesRefuseValuesOutOfRangeAndWhileRunning) {
  int warnings = 0;
  const guint handler =
      g_log_set_handler("GLib-GObject", G_LOG_LEVEL_WARNING, CountWarning, &warnings);
  GstElement* e = gst_element_factory_make("aencmp2enc", nullptr);
  ASSERT_NE(e, nullptr);
  struct Case {
    const char* name;
    int bad, good;
  } cases[] = {
      {"vbr-level", 11, 10},         {"vbr-level", -11, -10},       {"ath-level", 41, 40},
      {"ath-level", -41, -40},       {"vbr-max-bitrate", 449, 448}, {"vbr-max-bitrate", -1, 0},
      {"vbr-min-bitrate", 449, 448}, {"bitrate", 449, 448},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    g_object_set(e, k.name, k.good, nullptr);
    const int before = warnings;
    g_object_set(e, k.name, k.bad, nullptr);
    EXPECT_EQ(warnings, before + 1);
    int value = 0;
    g_object_get(e, k.name, &value, nullptr);
    EXPECT_EQ(value, k.good);
  }
  gst_object_unref(e);
  g_log_remove_handler("GLib-GObject", handler);

  Harness t("aencmp2enc bitrate=192");
  gst_harness_set_src_caps_str(t.h, RawCaps("S16LE", 48000, 2).c_str());
  const std::vector<int16_t> pcm = Varied(48000, 2, 1152 * 8);
  ASSERT_EQ(Push(t.h, pcm.data(), 1152 * 4 * 4, 4, 48000, 0), GST_FLOW_OK);
  GstElement* running = t.element();
  g_object_set(running, "vbr", TRUE, "vbr-level", 5, "free-format", TRUE, "ath-level", 10,
               "private-bit", TRUE, "vbr-max-bitrate", 384, "vbr-min-bitrate", 64, nullptr);
  gboolean vbr = TRUE, free = TRUE, priv = TRUE;
  int level = -1, ath = -1, max = -1, min = -1;
  g_object_get(running, "vbr", &vbr, "vbr-level", &level, "free-format", &free, "ath-level", &ath,
               "private-bit", &priv, "vbr-max-bitrate", &max, "vbr-min-bitrate", &min, nullptr);
  EXPECT_FALSE(vbr);
  EXPECT_FALSE(free);
  EXPECT_FALSE(priv);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(ath, 0);
  EXPECT_EQ(max, 0);
  EXPECT_EQ(min, 0);
  gst_object_unref(running);
  ASSERT_EQ(Push(t.h, pcm.data() + 1152 * 4 * 2, 1152 * 4 * 4, 4, 48000, 1152 * 4), GST_FLOW_OK);
  ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
  const std::vector<Frame> frames = PullAll(t.h);
  ASSERT_FALSE(frames.empty());
  for (const Frame& f : frames) {
    EXPECT_EQ(f.bytes.size(), 576u);  // 192 kbit/s at 48 kHz
    EXPECT_EQ(f.bytes[2] & 1, 0);     // no private bit
  }
}

// DAB frames: what aenc-dab-info reads of a stream, and the text of its lines.
using aenc::gsttest::DabInfo;
using aenc::gsttest::DabReport;

// The text between the quotes after `field ` in a report line ("" if none).
std::string Quoted(const std::string& line, const std::string& field) {
  const size_t at = line.find(field + " \"");
  if (at == std::string::npos) return "";
  const size_t start = at + field.size() + 2;
  return line.substr(start, line.find('"', start) - start);
}

// The number after `field ` in a report line, -1 if none.
long Field(const std::string& line, const std::string& field) {
  const size_t at = line.find(" " + field + " ");
  return at == std::string::npos ? -1 : std::stol(line.substr(at + field.size() + 2));
}

// The word after `field ` in a report line.
std::string Word(const std::string& line, const std::string& field) {
  const size_t at = line.find(" " + field + " ");
  if (at == std::string::npos) return "";
  const size_t start = at + field.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

// DAB frames at both rates read without a CRC or ScF-CRC error, stamped
// without gaps with exact durations; the frames hold every input sample
// after the codec delay, in place (the held frame costs one call of latency
// and nothing else), and the reported latency covers the wait.
TEST(ElementDab, FramesAtBothRatesReadCleanAndHoldEverySampleInPlace) {
  AENC_REQUIRE_DAB_INFO();
  struct Case {
    const char* launch;
    int rate, channels, outChannels, kbps;
    double snr;  // dB at least, decoded against the input
  } cases[] = {
      {"aencmp2enc dab=true dls=\"aenc on DAB\"", 48000, 2, 2, 192, 35},
      {"aencmp2enc dab=true bitrate=64 pad-length=34 dls=Radio", 24000, 2, 2, 64, 25},
      {"aencmp2enc dab=true", 24000, 1, 1, 48, 25},
      {"aencmp2enc dab=true pad-length=2 mode=mono bitrate=64", 48000, 2, 1, 64, 25},
  };
  const auto check = [](const Case& k) {
    SCOPED_TRACE(k.launch);
    Harness t(k.launch);
    const int samples = 1152 * 30 + 500;
    const std::vector<int16_t> pcm = Signal(k.rate, k.channels, samples, 1);
    const std::vector<Frame> frames = Encode(t.h, pcm, k.rate, k.channels, {1, 777, 4095, 1153});
    const size_t calls = static_cast<size_t>((samples + kDelay + 1151) / 1152);
    ASSERT_EQ(frames.size(), calls);
    for (size_t f = 0; f < frames.size(); ++f) {
      const GstClockTime pts = gst_util_uint64_scale_int(f * 1152, GST_SECOND, k.rate);
      const GstClockTime end = gst_util_uint64_scale_int((f + 1) * 1152, GST_SECOND, k.rate);
      ASSERT_EQ(frames[f].pts, pts) << f;
      ASSERT_EQ(frames[f].duration, end - pts) << f;
      ASSERT_EQ(frames[f].bytes[0], 0xFF) << f;
    }
    const std::vector<uint8_t> stream = Joined(frames);
    const DabReport r = DabInfo(stream);
    ASSERT_EQ(r.status, 0) << r.err << (r.lines.empty() ? "" : r.lines.back());
    const std::vector<std::string> lines = r.With("frame");
    ASSERT_EQ(lines.size(), calls);
    for (size_t f = 0; f < lines.size(); ++f) {
      ASSERT_EQ(Field(lines[f], "rate"), k.rate) << lines[f];
      ASSERT_EQ(Field(lines[f], "bitrate"), k.kbps * 1000) << lines[f];
      ASSERT_EQ(Word(lines[f], "crc"), "ok") << lines[f];
      ASSERT_EQ(Word(lines[f], "scfcrc"), f == 0 ? "none" : "ok") << lines[f];
    }
    EXPECT_EQ(r.Summary("frames"), static_cast<long>(calls));

    const aenc::test::Decoded d = aenc::test::DecodeWithMpg123(stream);
    ASSERT_EQ(d.errors, 0);
    const int ch = d.channels;
    ASSERT_EQ(ch, k.outChannels);
    ASSERT_EQ(d.pcm.size() / static_cast<size_t>(ch), calls * 1152);
    ASSERT_GE(d.pcm.size() / static_cast<size_t>(ch), static_cast<size_t>(samples + kDelay));
    // Input sample i is decoded sample 481 + i.
    double signal = 0, noise = 0;
    for (int i = 0; i < samples; ++i) {
      for (int c = 0; c < ch; ++c) {
        // Two channels into mono: their mean.
        double in = 0;
        if (ch == 1) {
          for (int m = 0; m < k.channels; ++m) in += pcm[static_cast<size_t>(i * k.channels + m)];
          in /= k.channels;
        } else {
          in = pcm[static_cast<size_t>(i * 2 + c)];
        }
        in /= 32768.0;
        const double out = d.pcm[static_cast<size_t>((kDelay + i) * ch + c)];
        signal += in * in;
        noise += (out - in) * (out - in);
      }
    }
    EXPECT_GE(10 * std::log10(signal / noise), k.snr);
    // The delay, a call's samples waiting, and the frame held for a call.
    GstElement* e = t.element();
    GstClockTime min = 0, max = 0;
    gst_audio_encoder_get_latency(GST_AUDIO_ENCODER(e), &min, &max);
    EXPECT_EQ(min, gst_util_uint64_scale_int(kDelay + 2 * 1152, GST_SECOND, k.rate));
    EXPECT_EQ(max, min);
    gst_object_unref(e);
    // Every input sample is out within that latency of its own time.
    EXPECT_LE(calls * 1152 - static_cast<size_t>(samples), static_cast<size_t>(kDelay + 2 * 1152));
  };
  for (const Case& k : cases) check(k);
}

GstEvent* TagEvent(const char* artist, const char* title) {
  GstTagList* tags = gst_tag_list_new_empty();
  if (artist != nullptr) gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_ARTIST, artist, NULL);
  if (title != nullptr) gst_tag_list_add(tags, GST_TAG_MERGE_APPEND, GST_TAG_TITLE, title, NULL);
  return gst_event_new_tag(tags);
}

// The dynamic label: from the artist and title tags (with DL Plus tags for
// both), a new one with a new toggle when other tags arrive, or the dls
// property, which wins over the tags and may change while playing.
TEST(ElementDab, LabelsComeFromTagsOrFromDls) {
  AENC_REQUIRE_DAB_INFO();
  struct Label {
    const char* text;
    const char* title;  // DL Plus, nullptr: no DL Plus command
    const char* artist;
  };
  struct Case {
    const char* launch;
    const char* artist1;  // tags before the first buffer
    const char* title1;
    const char* artist2;  // tags half way
    const char* title2;
    const char* dls2;  // dls set half way, while playing
    std::vector<Label> labels;
  } cases[] = {
      {"aencmp2enc dab=true",
       "Artist",
       "Title",
       "Second Artist",
       "Another Title",
       nullptr,
       {{"Artist - Title", "Title", "Artist"},
        {"Second Artist - Another Title", "Another Title", "Second Artist"}}},
      // Only a title, then the same tags again: no new label.
      {"aencmp2enc dab=true pad-length=58",
       nullptr,
       "Just a Title",
       nullptr,
       "Just a Title",
       nullptr,
       {{"Just a Title", "Just a Title", ""}}},
      {"aencmp2enc dab=true dls=Station",
       "Artist",
       "Title",
       "Second Artist",
       "Another Title",
       nullptr,
       {{"Station", nullptr, nullptr}}},
      {"aencmp2enc dab=true dls=Station",
       nullptr,
       nullptr,
       nullptr,
       nullptr,
       "News at ten",
       {{"Station", nullptr, nullptr}, {"News at ten", nullptr, nullptr}}},
  };
  const auto check = [](const Case& k, int rate) {
    SCOPED_TRACE(std::string(k.launch) + " " + std::to_string(rate));
    Harness t(k.launch);
    gst_harness_set_src_caps_str(t.h, RawCaps("S16LE", rate, 2).c_str());
    if (k.artist1 != nullptr || k.title1 != nullptr) {
      ASSERT_TRUE(gst_harness_push_event(t.h, TagEvent(k.artist1, k.title1)));
    }
    const std::vector<int16_t> pcm = Signal(rate, 2, 1152 * 50);
    const int half = 1152 * 25;
    ASSERT_EQ(Push(t.h, pcm.data(), half * 4u, 4, rate, 0), GST_FLOW_OK);
    if (k.artist2 != nullptr || k.title2 != nullptr) {
      ASSERT_TRUE(gst_harness_push_event(t.h, TagEvent(k.artist2, k.title2)));
    }
    GstElement* e = t.element();
    if (k.dls2 != nullptr) g_object_set(e, "dls", k.dls2, NULL);
    // The stream's settings stay while it plays.
    g_object_set(e, "pad-length", 100, NULL);
    gint padLength = -1;
    g_object_get(e, "pad-length", &padLength, NULL);
    EXPECT_EQ(padLength, std::string(k.launch).find("pad-length=58") != std::string::npos ? 58 : 0);
    gst_object_unref(e);
    ASSERT_EQ(Push(t.h, pcm.data() + 2 * half, half * 4u, 4, rate, half), GST_FLOW_OK);
    ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
    const DabReport r = DabInfo(Joined(PullAll(t.h)));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> labels = r.With("label");
    ASSERT_EQ(labels.size(), k.labels.size()) << (labels.empty() ? "" : labels.back());
    std::vector<std::string> expectedPlus;
    for (size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(labels[i].substr(labels[i].find('"')), '"' + std::string(k.labels[i].text) + '"');
      EXPECT_EQ(Field(labels[i], "toggle"), static_cast<long>(i % 2)) << labels[i];
      EXPECT_EQ(Field(labels[i], "charset"), 15) << labels[i];
      if (k.labels[i].title != nullptr)
        expectedPlus.push_back(std::string(k.labels[i].title) + "|" + k.labels[i].artist);
    }
    std::vector<std::string> plus;
    for (const std::string& l : r.With("dlplus"))
      plus.push_back(Quoted(l, "title") + "|" + Quoted(l, "artist"));
    EXPECT_EQ(plus, expectedPlus);
  };
  for (const Case& k : cases) {
    check(k, 48000);
    if (k.labels.size() > 1) check(k, 24000);
  }
}

// A JPEG: start of image, a JFIF APP0 segment, a comment segment of `filler`
// bytes, end of image.
std::vector<uint8_t> Jpeg(size_t filler, uint8_t seed) {
  std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                            0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
  b.insert(b.end(), {0xFF, 0xFE, static_cast<uint8_t>((filler + 2) >> 8),
                     static_cast<uint8_t>((filler + 2) & 0xFF)});
  for (size_t i = 0; i < filler; ++i) b.push_back(static_cast<uint8_t>(' ' + (i * 7 + seed) % 90));
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A PNG of one transparent pixel.
std::vector<uint8_t> Png() {
  return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
          0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
          0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
          0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
          0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

// The slides of a folder, in name order, one every sls-interval seconds of
// stream time (the harness pushes far faster than real time), each
// reassembled byte for byte by the reader; pictures that are too large or
// not JPEG or PNG are skipped, and a picture added to the folder while
// playing is shown in its turn.
TEST(ElementDab, SlidesOfAFolderGoOutInTurnByStreamTime) {
  AENC_REQUIRE_DAB_INFO();
  namespace fs = std::filesystem;
  const fs::path dir = aenc::gsttest::TempFile("slides");
  const fs::path saved = aenc::gsttest::TempFile("slides-read");
  fs::remove_all(dir);
  fs::remove_all(saved);
  fs::create_directories(dir);
  const std::vector<uint8_t> a = Jpeg(1500, 1), b = Png(), e = Jpeg(300, 2);
  aenc::gsttest::WriteFile((dir / "a.jpg").string(), a);
  aenc::gsttest::WriteFile((dir / "b.png").string(), b);
  aenc::gsttest::WriteFile((dir / "c.txt").string(), {'n', 'o', 't', '\n'});
  aenc::gsttest::WriteFile((dir / "d.jpg").string(), Jpeg(51200 - 26 + 1, 3));  // 51201 bytes
  const int rate = 48000;
  const std::string launch = "aencmp2enc dab=true sls-interval=2 bitrate=128 sls=" + dir.string();
  Harness t(launch.c_str());
  gst_harness_set_src_caps_str(t.h, RawCaps("S16LE", rate, 2).c_str());
  // 6 s: a.jpg from 0 s, b.png from 2 s, e.jpg (added at 3 s) from 4 s.
  const int calls = 6 * rate / 1152;
  const std::vector<int16_t> pcm = Signal(rate, 2, 1152);
  for (int k = 0; k < calls; ++k) {
    if (k == 3 * rate / 1152) aenc::gsttest::WriteFile((dir / "e.jpg").string(), e);
    ASSERT_EQ(Push(t.h, pcm.data(), 1152 * 4, 4, rate, 1152u * static_cast<unsigned>(k)),
              GST_FLOW_OK);
  }
  ASSERT_TRUE(gst_harness_push_event(t.h, gst_event_new_eos()));
  const std::vector<Frame> frames = PullAll(t.h);
  const DabReport r = DabInfo(Joined(frames), saved.string());
  ASSERT_EQ(r.status, 0) << r.err;
  // Each slide, and the frame it completed in.
  struct Slide {
    std::string name;
    long frame;
  };
  std::vector<Slide> slides;
  long frame = -1;
  for (const std::string& l : r.lines) {
    if (l.compare(0, 6, "frame ") == 0) frame = Field(" " + l, "frame");
    if (l.compare(0, 6, "slide ") == 0) slides.push_back({Quoted(l, "name"), frame});
  }
  const std::vector<std::string> names = {"a.jpg", "b.png", "e.jpg"};
  ASSERT_EQ(slides.size(), names.size()) << testing::PrintToString(r.With("slide"));
  const long perSlide = 2 * rate / 1152;  // frames
  for (size_t i = 0; i < slides.size(); ++i) {
    EXPECT_EQ(slides[i].name, names[i]);
    // Due at 2 s * i, out before the next one is due.
    EXPECT_GE(slides[i].frame, perSlide * static_cast<long>(i)) << i;
    EXPECT_LT(slides[i].frame, perSlide * static_cast<long>(i + 1)) << i;
  }
  // The bodies, saved by the reader as <n>-<name>.
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(saved)) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), names.size());
  const std::vector<std::vector<uint8_t>> expected = {a, b, e};
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_NE(files[i].find("-" + names[i]), std::string::npos) << files[i];
    EXPECT_EQ(aenc::gsttest::ReadFile(files[i]), expected[i]) << files[i];
  }
  fs::remove_all(dir);
  fs::remove_all(saved);
}

}  // namespace
