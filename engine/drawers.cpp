// The pixel drawers, the screen-tile rasteriser and the polygon fill.
#include "engine/drawers.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/fixedpoint.h"
#include "engine/internal.h"
#include "engine/palette.h"
#include "engine/screen.h"
#include "engine/sectorscan.h"
#include "engine/slopesky.h"
#include "engine/walls.h"
#include "engine/tiles.h"
#include "platform/video.h"

int32_t drawerpitch = 0;
const uint8_t* drawershaderow = nullptr;
const uint8_t* drawerblendtable = nullptr;
uint8_t drawerblendreverse = 0;
int32_t drawerustep = 0, drawervstep = 0;
int32_t drawershift = 0;
int32_t drawerushift = 0;
const uint8_t* drawertexture = nullptr;
const uint8_t* drawerpalette = nullptr;
int32_t drawerslopepitch = 0;
int32_t rowustep = 0, rowvstep = 0;
const uint8_t* rowshaderow = nullptr;
const uint8_t* planetexture = nullptr;

int32_t polypointx[MAXPOLYPOINTS];
int32_t polypointy[MAXPOLYPOINTS];
int32_t polypointnext[MAXPOLYPOINTS];
int32_t fillmode = 0;

int64_t quadpointx[MAXQUADPOINTS];
int64_t quadpointy[MAXQUADPOINTS];

namespace {

// The power-of-two texel of u and v: the top ushift bits of u select the
// column, the top vshift bits of v the row. The shifts are taken in 64 bits
// so that a size class of 0 (a shift by 32) gives texel 0.
struct planeaddress {
    uint32_t ushr, vshr, colshl;
    explicit planeaddress(int32_t ushift, int32_t vshift)
        : ushr(uint32_t(32 - ushift) & 63), vshr(uint32_t(32 - vshift) & 63), colshl(uint32_t(vshift) & 31) {}
    size_t operator()(uint32_t u, uint32_t v) const {
        return size_t((uint64_t(u) >> ushr) << colshl) + size_t(uint64_t(v) >> vshr);
    }
};

// The same texel as planeaddress in two shifts and a mask, for the sizes it
// covers: a v size class of at least 1 and classes adding up to at most 32.
struct maskedaddress {
    uint32_t ushr, umask, vshr;
    static bool covers(int32_t ushift, int32_t vshift) {
        return ushift >= 0 && vshift >= 1 && ushift + vshift <= 32;
    }
    explicit maskedaddress(int32_t ushift, int32_t vshift)
        : ushr(uint32_t(32 - ushift - vshift)),
          umask(uint32_t((uint64_t(1) << ushift) - 1) << vshift),
          vshr(uint32_t(32 - vshift)) {}
    size_t operator()(uint32_t u, uint32_t v) const { return size_t(((u >> ushr) & umask) + (v >> vshr)); }
};

// The same approximation of 2^30 / n as fastreciprocal, inlined for the loop.
inline int32_t loopreciprocal(int32_t n) {
    int32_t a = std::bit_cast<int32_t>(float(n));
    int32_t shift = int32_t(((uint32_t(a) + 0x800000u) >> 23) & 31);
    return (a >> 31) ^ (reciprocaltable[(a >> 12) & 0x7FF] >> shift);
}


}  // namespace

// ---- Column drawers ----

void columnpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t v, uint32_t step,
                  const uint8_t* shaderow) {
    drawershaderow = shaderow;
    const uint32_t shift = uint32_t(drawershift) & 63;
    const int32_t pitch = drawerpitch;
    for (int32_t n = count; n >= 0; n--) {
        *dest = shaderow[texture[uint64_t(v) >> shift]];
        v += step;
        dest += pitch;
    }
}

void maskedcolumnpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t v, uint32_t step,
                        const uint8_t* shaderow) {
    drawershaderow = shaderow;
    const uint32_t shift = uint32_t(drawershift) & 63;
    const int32_t pitch = drawerpitch;
    for (int32_t n = count; n >= 0; n--) {
        uint8_t t = texture[uint64_t(v) >> shift];
        if (t != 255) *dest = shaderow[t];
        v += step;
        dest += pitch;
    }
}

void translucentcolumnpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t v, uint32_t step,
                             const uint8_t* shaderow) {
    drawershaderow = shaderow;
    const uint32_t shift = uint32_t(drawershift) & 63;
    const int32_t pitch = drawerpitch;
    const uint8_t* blend = drawerblendtable;
    if (drawerblendreverse) {
        for (int32_t n = count; n >= 0; n--) {
            uint8_t t = texture[uint64_t(v) >> shift];
            if (t != 255) *dest = blend[(size_t(shaderow[t]) << 8) + *dest];
            v += step;
            dest += pitch;
        }
    } else {
        for (int32_t n = count; n >= 0; n--) {
            uint8_t t = texture[uint64_t(v) >> shift];
            if (t != 255) *dest = blend[(size_t(*dest) << 8) + shaderow[t]];
            v += step;
            dest += pitch;
        }
    }
}

// ---- Deferred drawing ----

int32_t renderthreads = 0;

namespace {

// Rows of a band of a batch of tile spans, and the unit the strips and the
// bands of the column batches are made of: the lines a band of one run
// touches stay in the first-level cache even when the pitch maps every row
// to the same few cache sets.
constexpr int32_t kBandRows = 8;
// Rows of a strip band: the drawing tasks take such bands in turn.
constexpr int32_t kStripRows = 2 * kBandRows;
// Rows of a band of a batch of opaque, masked or translucent columns: the
// batch's columns lie side by side, so a band of it touches few lines
// whatever the pitch, and a run is taken up once a band.
constexpr int32_t kColumnBandRows = kStripRows;

// The innermost drawers are built twice, for the baseline processor and for
// one with shifts by any register and wider vectors, and the faster one is
// chosen at start; both compute the same integers. V3DRAWER marks code for
// the second only, which the plane rows and sloped batches call while
// vectordrawers is set.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HOTDRAWER __attribute__((target_clones("arch=x86-64-v3", "default"), flatten))
#define VECTORDRAWERS 1
#define V3DRAWER __attribute__((target("arch=x86-64-v3")))
#else
#define HOTDRAWER
#define VECTORDRAWERS 0
#endif

}  // namespace

bool vectordrawers = [] {
#if VECTORDRAWERS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}();

namespace {

int64_t floordiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The rows one drawing task draws: band j of kStripRows rows belongs to task j % tasks.
struct rowfilter {
    int32_t task = 0, tasks = 1;
    // 2^64 / tasks rounded up: the remainder of a strip number by a
    // multiplication instead of a division, once per recorded plane row.
    uint64_t inverse = 0;
    rowfilter() = default;
    rowfilter(int32_t t, int32_t n) : task(t), tasks(n), inverse(UINT64_MAX / uint64_t(n) + 1) {}
    // The task that draws a row.
    int32_t owner(int32_t row) const {
        if (tasks == 1) return 0;
        // Strip numbers of rows from -2^30 on, moved up by a multiple of
        // tasks so that they are not negative.
        const uint32_t strip = uint32_t((row >> 4) + (1 << 26) / tasks * tasks);
        static_assert(kStripRows == 16);
        return int32_t((unsigned __int128)(inverse * strip) * uint32_t(tasks) >> 64);
    }
    // Calls f(a, b) for each interval of rows [lo, hi) the task owns, upwards.
    template <typename F>
    void intervals(int32_t lo, int32_t hi, F f) const {
        if (lo >= hi) return;
        if (tasks == 1) {
            f(lo, hi);
            return;
        }
        // The first strip from lo's on that the task owns.
        int64_t j = floordiv(lo, kStripRows);
        const int32_t ahead = task - owner(int32_t(j * kStripRows));
        j += ahead < 0 ? ahead + tasks : ahead;
        for (; j * kStripRows < hi; j += tasks)
            f(int32_t(std::max<int64_t>(lo, j * kStripRows)), int32_t(std::min<int64_t>(hi, (j + 1) * kStripRows)));
    }
};

// A batch of column runs with the drawer state it was given.
struct columnbatch {
    const columnrun* runs;
    int32_t count;
    columnkind kind;
    uint32_t wrap, shift;
    int32_t pitch;
    const uint8_t* blend;
    bool reverse;
};

// Where the drawing of one run of a batch has got to: its next row and the
// pixel and v there, the row it ends before, and what it draws with.
struct columncursor {
    uint8_t* dest;
    const uint8_t* texture;
    const uint8_t* shade;
    uint32_t v, step;
    int32_t row, end;
};

// What the pixels of one run are drawn with, in locals: a store through a
// byte pointer could otherwise change any of them, for all the compiler knows.
struct columnpen {
    const uint8_t* texture;
    const uint8_t* shade;
    const uint8_t* blend;
    uint32_t shift, wrap;
    bool reverse;
};

// One pixel of a run: texel r = v >> shift, wrapped once past wrap when wrapping.
template <columnkind kind, bool wrapping>
inline void columnpixel(uint8_t* dest, uint32_t v, const columnpen p) {
    uint32_t r = uint32_t(uint64_t(v) >> p.shift);
    if (wrapping && r >= p.wrap) r -= p.wrap;
    const uint8_t t = p.texture[r];
    if (kind == columnkind::opaque) {
        *dest = p.shade[t];
    } else if (t != 255) {
        if (kind == columnkind::masked)
            *dest = p.shade[t];
        else
            *dest = p.reverse ? p.blend[(size_t(p.shade[t]) << 8) + *dest] : p.blend[(size_t(*dest) << 8) + p.shade[t]];
    }
}

// The next n rows of a run (at most a band), the cursor moved past them. A
// whole band, the usual case, is one straight body.
template <columnkind kind, bool wrapping>
inline void runpixels(columncursor& c, int32_t n, const columnbatch& b) {
    const ptrdiff_t pitch = b.pitch;
    uint8_t* dest = c.dest;
    const uint32_t v = c.v, step = c.step;
    const columnpen p{c.texture, c.shade, b.blend, b.shift, b.wrap, b.reverse};
    if (n == kColumnBandRows) {
        [&]<size_t... k>(std::index_sequence<k...>) {
            (columnpixel<kind, wrapping>(dest + ptrdiff_t(k) * pitch, v + uint32_t(k) * step, p), ...);
        }(std::make_index_sequence<kColumnBandRows>{});
    } else {
        uint32_t w = v;
        for (int32_t k = 0; k < n; k++) {
            columnpixel<kind, wrapping>(dest + k * pitch, w, p);
            w += step;
        }
    }
    c.dest = dest + n * pitch;
    c.v = v + uint32_t(n) * step;
    c.row += n;
}

template <columnkind kind, bool wrapping>
void drawbatch(const columnbatch& b, const rowfilter& filter) {
    int32_t first = INT32_MAX, last = INT32_MIN;
    for (int32_t i = 0; i < b.count; i++) {
        if (b.runs[i].top >= b.runs[i].bottom) continue;
        first = std::min(first, b.runs[i].top);
        last = std::max(last, b.runs[i].bottom);
    }
    columncursor cursors[MAXCOLUMNRUNS];
    // The runs a share of MAXCOLUMNRUNS at a time: they lie in distinct
    // columns, so no pixel sees another order.
    for (int32_t start = 0; start < b.count; start += MAXCOLUMNRUNS) {
        const int32_t count = std::min(b.count - start, MAXCOLUMNRUNS);
        const columnrun* runs = b.runs + start;
        // Where a run is taken up at row from.
        auto cursor = [&](const columnrun& run, int32_t from, int32_t hi) {
            const uint32_t k = uint32_t(from - run.top);
            return columncursor{run.dest + ptrdiff_t(k) * b.pitch, run.texture, run.shaderow, run.v + run.step * k,
                                run.step,  from,                   std::min(run.bottom, hi)};
        };
        filter.intervals(first, last, [&](int32_t lo, int32_t hi) {
            // A strip of a drawing task is a single band: each run straight from its record.
            if (hi - lo <= kColumnBandRows) {
                for (int32_t i = 0; i < count; i++) {
                    const int32_t from = std::max(runs[i].top, lo), n = std::min(runs[i].bottom, hi) - from;
                    if (n <= 0) continue;
                    columncursor c = cursor(runs[i], from, hi);
                    runpixels<kind, wrapping>(c, n, b);
                }
                return;
            }
            for (int32_t i = 0; i < count; i++) cursors[i] = cursor(runs[i], std::max(runs[i].top, lo), hi);
            for (int32_t band = lo; band < hi; band += kColumnBandRows) {
                const int32_t end = std::min(band + kColumnBandRows, hi);
                for (int32_t i = 0; i < count; i++) {
                    columncursor& c = cursors[i];
                    const int32_t n = std::min(c.end, end) - c.row;
                    if (n > 0) runpixels<kind, wrapping>(c, n, b);
                }
            }
        });
    }
}

HOTDRAWER void drawbatch(const columnbatch& b, const rowfilter& filter) {
    switch (b.kind) {
        case columnkind::opaque:
            b.wrap ? drawbatch<columnkind::opaque, true>(b, filter) : drawbatch<columnkind::opaque, false>(b, filter);
            break;
        case columnkind::masked:
            b.wrap ? drawbatch<columnkind::masked, true>(b, filter) : drawbatch<columnkind::masked, false>(b, filter);
            break;
        case columnkind::translucent:
            b.wrap ? drawbatch<columnkind::translucent, true>(b, filter)
                   : drawbatch<columnkind::translucent, false>(b, filter);
            break;
    }
}

// A batch of sloped runs with the drawer state it was given.
struct slopebatch {
    const sloperun* runs;
    int32_t count;
    const uint8_t* texture;
    int32_t ushift, vshift, pitch;
};
void drawbatch(const slopebatch& b, const rowfilter& filter);

// One plane row: opaque (count + 1 pixels leftwards from dest) or masked
// and translucent (count pixels rightwards).
struct rowrecord {
    uint8_t* dest;
    int32_t row, count;
    uint32_t u, v, ustep, vstep;
    const uint8_t* texture;
    const uint8_t* shade;
    const uint8_t* blend;
    int32_t ushift, vshift;
    uint8_t kind;  // 0 opaque, 1 masked, 2 translucent
    bool reverse;
};
void drawrow(const rowrecord& r);

// A voxel slab: height rows of width pixels from dest (on view row row).
struct slabrecord {
    uint8_t* dest;
    int32_t row, width, height;
    const uint8_t* data;
    uint32_t a;
    int32_t step, pitch;
    const uint8_t* shade;
};
void drawslabrows(const slabrecord& r, const rowfilter& filter) {
    filter.intervals(r.row, r.row + r.height, [&](int32_t lo, int32_t hi) {
        uint8_t* dest = r.dest + ptrdiff_t(lo - r.row) * r.pitch;
        uint32_t a = r.a + uint32_t(r.step) * uint32_t(lo - r.row);
        for (int32_t y = lo; y < hi; y++) {
            const uint8_t colour = r.shade[r.data[a >> 16]];
            for (int32_t x = 0; x < r.width; x++) dest[x] = colour;
            a += uint32_t(r.step);
            dest += r.pitch;
        }
    });
}

// The records of a deferred view, in their order.
struct drawrecord {
    enum : uint8_t { columns, slopes, row, slab } kind;
    int32_t index;  // into the batch or row list
};
struct columnbatchrecord {
    columnbatch batch;
    size_t first;  // into deferredcolumnruns
};
struct slopebatchrecord {
    slopebatch batch;
    size_t first;  // into deferredsloperuns
};

bool deferring = false;
// Every record in its order, and per drawing task the records it draws:
// the plane rows of its own strips and every batch and slab.
std::vector<drawrecord> deferredrecords;
std::vector<std::vector<drawrecord>> taskrecords;
// The tasks the records are shared out to (rowfilter).
rowfilter deferredtasks;
std::vector<columnbatchrecord> deferredcolumnbatches;
std::vector<columnrun> deferredcolumnruns;
std::vector<slopebatchrecord> deferredslopebatches;
std::vector<sloperun> deferredsloperuns;
std::vector<rowrecord> deferredrows;
std::vector<slabrecord> deferredslabs;
// Tables of frametable: the ones handed out in this view stay in place.
std::vector<std::vector<const uint8_t*>> frametables;
size_t frametablesused = 0;
std::vector<const uint8_t*> immediatetable;

void clearrecords() {
    deferredrecords.clear();
    for (std::vector<drawrecord>& list : taskrecords) list.clear();
    deferredcolumnbatches.clear();
    deferredcolumnruns.clear();
    deferredslopebatches.clear();
    deferredsloperuns.clear();
    deferredrows.clear();
    deferredslabs.clear();
}

// Records a drawing over view rows lo .. hi - 1 for the tasks that own any
// of them (every task when it spans as many strips as there are tasks).
void keeprecord(drawrecord r, int32_t lo, int32_t hi) {
    deferredrecords.push_back(r);
    const int32_t tasks = deferredtasks.tasks;
    if (tasks == 1 || lo >= hi) return;
    const int64_t first = floordiv(lo, kStripRows), last = floordiv(int64_t(hi) - 1, kStripRows);
    if (last - first + 1 >= tasks) {
        for (std::vector<drawrecord>& list : taskrecords) list.push_back(r);
        return;
    }
    for (int64_t strip = first; strip <= last; strip++)
        taskrecords[size_t(deferredtasks.owner(int32_t(strip * kStripRows)))].push_back(r);
}

// Draws the records of one task over its rows.
void drawrecords(const rowfilter& filter) {
    const std::vector<drawrecord>& list = filter.tasks > 1 ? taskrecords[size_t(filter.task)] : deferredrecords;
    for (const drawrecord& r : list) {
        switch (r.kind) {
            case drawrecord::columns: {
                columnbatch b = deferredcolumnbatches[size_t(r.index)].batch;
                b.runs = deferredcolumnruns.data() + deferredcolumnbatches[size_t(r.index)].first;
                drawbatch(b, filter);
                break;
            }
            case drawrecord::slopes: {
                slopebatch b = deferredslopebatches[size_t(r.index)].batch;
                b.runs = deferredsloperuns.data() + deferredslopebatches[size_t(r.index)].first;
                drawbatch(b, filter);
                break;
            }
            case drawrecord::row: drawrow(deferredrows[size_t(r.index)]); break;
            case drawrecord::slab: drawslabrows(deferredslabs[size_t(r.index)], filter); break;
        }
    }
}

// Worker threads that take drawing tasks with the calling thread. A run
// wakes only the workers it needs, each by its own token, and every thread
// that waits sleeps in the kernel: an idle worker costs no processor time.
// The caller waits for the tasks to be done, not for every worker to wake:
// on a busy machine a worker that is not scheduled in time finds no task
// left and the others have drawn its share.
class drawpool {
public:
    ~drawpool() { resize(0); }

    // Runs tasks 0 .. tasks - 1 of drawrecords over workers + 1 threads.
    void run(int32_t workers, int32_t tasks) {
        if (int32_t(threads_.size()) < workers) resize(workers);
        done_.store(0);
        // The task count and the next task in one word: a worker still in
        // the loop of the last run takes a task of this one only after this,
        // and always with this run's count.
        tickets_.store(uint64_t(uint32_t(tasks)) << 32);
        wake_.release(workers);
        work();
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_.load() == tasks; });
    }

private:
    void work() {
        for (;;) {
            const uint64_t ticket = tickets_.fetch_add(1);
            const int32_t tasks = int32_t(ticket >> 32), t = int32_t(uint32_t(ticket));
            if (t >= tasks) return;
            drawrecords(rowfilter{t, tasks});
            if (done_.fetch_add(1) + 1 == tasks) {
                std::lock_guard<std::mutex> lock(mutex_);
                finished_.notify_one();
            }
        }
    }
    void loop() {
        for (;;) {
            wake_.acquire();
            if (stopping_.load()) return;
            work();
        }
    }
    void resize(int32_t workers) {
        stopping_.store(true);
        wake_.release(int32_t(threads_.size()));
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        // Tokens no worker took.
        while (wake_.try_acquire()) {
        }
        stopping_.store(false);
        for (int32_t i = 0; i < workers; i++) threads_.emplace_back([this] { loop(); });
    }

    std::vector<std::thread> threads_;
    std::counting_semaphore<> wake_{0};
    std::mutex mutex_;
    std::condition_variable finished_;
    std::atomic<bool> stopping_{false};
    std::atomic<int32_t> done_{0};
    // No task is left before the first run.
    std::atomic<uint64_t> tickets_{0};
};

}  // namespace

int32_t drawingthreadcount() {
    if (renderthreads > 0) return std::min(renderthreads, 64);
    // Asked once: the question reads a system file.
    static const int32_t processors = int32_t(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 8));
    return processors;
}

// Pixels of a view per drawing thread: a smaller view is drawn by fewer
// threads, and one of fewer than twice this many at once, because waking a
// thread and bringing the textures into its cache cost more than its share
// of so few pixels saves.
constexpr int64_t kPixelsPerThread = 100000;

// Threads the deferred drawing of the current records uses.
int32_t deferredthreads = 1;

// Set by joinhelddrawing until the next frame lock; the view origin and
// pitch the recorded rows are counted from.
bool joining = false;
const uint8_t* recordedorigin = nullptr;
int32_t recordedpitch = 0;

int32_t viewdrawingthreads() {
    return int32_t(std::clamp<int64_t>(int64_t(viewwidth) * viewheight / kPixelsPerThread, 1, drawingthreadcount()));
}

void begindeferreddrawing() {
    const int32_t threads = viewdrawingthreads();
    const bool defer = threads > 1;
    joining = false;
    // Held records join this pass only when their rows count from the same
    // origin: a pixel then belongs to the same thread in both passes.
    if (!deferredrecords.empty() && (!defer || viewframestart != recordedorigin || drawerpitch != recordedpitch ||
                                     threads != deferredthreads))
        drawdeferred();
    if (deferredrecords.empty()) {
        frametablesused = 0;
        // Two tasks a thread: one that is slow to start leaves less behind.
        deferredtasks = threads > 1 ? rowfilter{0, 2 * threads} : rowfilter{};
        taskrecords.resize(size_t(deferredtasks.tasks));
    }
    deferredthreads = threads;
    deferring = defer;
    recordedorigin = viewframestart;
    recordedpitch = drawerpitch;
}

void drawdeferred() {
    if (deferredrecords.empty()) return;
    static drawpool pool;
    const int32_t threads = deferredthreads;
    if (threads > 1)
        pool.run(threads - 1, deferredtasks.tasks);
    else
        drawrecords(rowfilter{});
    clearrecords();
}

void finishdeferreddrawing() {
    drawdeferred();
    deferring = false;
    joining = false;
    frametablesused = 0;
}

void holddeferreddrawing() {
    if (!deferring) return;
    deferring = false;
    if (!drawingoffscreen && screensurface && SDL_MUSTLOCK(screensurface)) {
        drawdeferred();
        frametablesused = 0;
    }
}

void joinhelddrawing() { joining = !deferredrecords.empty(); }

void drawheldback() {
    if (joining) {
        joining = false;
        return;
    }
    if (deferring || deferredrecords.empty()) return;
    drawdeferred();
    frametablesused = 0;
}

void discardheldback() {
    if (deferring) return;
    joining = false;
    clearrecords();
    frametablesused = 0;
}

void fetchframetile(int32_t tile) {
    drawdeferred();
    fetchtile(tile);
}

const uint8_t** frametable(int32_t count) {
    std::vector<const uint8_t*>* table = &immediatetable;
    if (deferring) {
        if (frametablesused == frametables.size()) frametables.emplace_back();
        table = &frametables[frametablesused++];
    }
    if (table->size() < size_t(std::max(count, 0))) table->resize(size_t(count));
    return table->data();
}

// ---- Column batches ----

void drawcolumnruns(columnrun* runs, int32_t count, columnkind kind, uint32_t wrapheight) {
    if (count <= 0) return;
    drawershaderow = runs[count - 1].shaderow;
    columnbatch b{runs,        count,           kind, wrapheight, uint32_t(drawershift) & 63,
                  drawerpitch, drawerblendtable, drawerblendreverse != 0};
    if (!deferring) {
        drawbatch(b, rowfilter{});
        return;
    }
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (int32_t i = 0; i < count; i++) {
        if (runs[i].top >= runs[i].bottom) continue;
        top = std::min(top, runs[i].top);
        bottom = std::max(bottom, runs[i].bottom);
    }
    keeprecord({drawrecord::columns, int32_t(deferredcolumnbatches.size())}, top, bottom);
    deferredcolumnbatches.push_back({b, deferredcolumnruns.size()});
    deferredcolumnruns.insert(deferredcolumnruns.end(), runs, runs + count);
}

// ---- Plane row drawers ----

namespace {

template <typename address>
inline void rowloop(uint8_t* dest, int32_t count, uint32_t u, uint32_t v, const uint8_t* texture,
                    const uint8_t* shade, uint32_t ustep, uint32_t vstep, const address& texel) {
    int32_t n = count + 1;
    for (; n >= 4; n -= 4) {
        uint8_t a = shade[texture[texel(u, v)]];
        uint8_t b = shade[texture[texel(u - ustep, v - vstep)]];
        uint8_t c = shade[texture[texel(u - 2 * ustep, v - 2 * vstep)]];
        uint8_t d = shade[texture[texel(u - 3 * ustep, v - 3 * vstep)]];
        dest[0] = a;
        dest[-1] = b;
        dest[-2] = c;
        dest[-3] = d;
        dest -= 4;
        u -= 4 * ustep;
        v -= 4 * vstep;
    }
    for (; n > 0; n--) {
        *dest-- = shade[texture[texel(u, v)]];
        u -= ustep;
        v -= vstep;
    }
}

// The same pixels for the sizes maskedaddress covers: the texels of up to
// 64 pixels are addressed first, in a loop the compiler turns into vector
// arithmetic, then looked up one by one.
inline void rowloop(uint8_t* dest, int32_t count, uint32_t u, uint32_t v, const uint8_t* texture,
                    const uint8_t* shade, uint32_t ustep, uint32_t vstep, const maskedaddress& texel) {
    constexpr int32_t kRun = 64;
    uint32_t index[kRun];
    const uint32_t ushr = texel.ushr, umask = texel.umask, vshr = texel.vshr;
    for (int32_t n = count + 1; n > 0; n -= kRun) {
        const int32_t m = std::min(n, kRun);
        const int32_t addressed = (m + 7) & ~7;
        for (int32_t k = 0; k < addressed; k++)
            index[k] = (((u - uint32_t(k) * ustep) >> ushr) & umask) + ((v - uint32_t(k) * vstep) >> vshr);
        // Four pixels at a time, stored together (the compiler merges the stores).
        int32_t k = 0;
        for (; k + 4 <= m; k += 4) {
            const uint8_t a = shade[texture[index[k]]], b = shade[texture[index[k + 1]]];
            const uint8_t c = shade[texture[index[k + 2]]], d = shade[texture[index[k + 3]]];
            uint8_t* p = dest - k - 3;
            p[0] = d;
            p[1] = c;
            p[2] = b;
            p[3] = a;
        }
        for (; k < m; k++) dest[-k] = shade[texture[index[k]]];
        dest -= m;
        u -= uint32_t(m) * ustep;
        v -= uint32_t(m) * vstep;
    }
}

template <bool translucent>
inline void maskedrowloop(const rowrecord& r) {
    const planeaddress texel(r.ushift, r.vshift);
    uint8_t* dest = r.dest;
    uint32_t u = r.u, v = r.v;
    const uint8_t* blend = r.blend;
    for (int32_t n = r.count; n > 0; n--) {
        uint8_t t = r.texture[texel(u, v)];
        if (t != 255) {
            if (!translucent)
                *dest = r.shade[t];
            else
                *dest = r.reverse ? blend[(size_t(r.shade[t]) << 8) + *dest] : blend[(size_t(*dest) << 8) + r.shade[t]];
        }
        dest++;
        u += r.ustep;
        v += r.vstep;
    }
}

#if VECTORDRAWERS
// rowloop for the sizes maskedaddress covers, eight pixels at a time: the
// texel indices stay in a vector register, the colours are looked up one by
// one and stored together.
V3DRAWER void rowloopvector(uint8_t* dest, int32_t count, uint32_t u, uint32_t v, const uint8_t* texture,
                            const uint8_t* shade, uint32_t ustep, uint32_t vstep, const maskedaddress& texel) {
    int32_t n = count + 1;
    if (n >= 8) {
        // Lane j holds pixel j of a group.
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        __m256i lu =
            _mm256_sub_epi32(_mm256_set1_epi32(int(u)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(ustep))));
        __m256i lv =
            _mm256_sub_epi32(_mm256_set1_epi32(int(v)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int(vstep))));
        const __m256i u8 = _mm256_set1_epi32(int(8 * ustep)), v8 = _mm256_set1_epi32(int(8 * vstep));
        const __m128i ushr = _mm_cvtsi32_si128(int(texel.ushr)), vshr = _mm_cvtsi32_si128(int(texel.vshr));
        const __m256i umask = _mm256_set1_epi32(int(texel.umask));
        for (; n >= 8; n -= 8) {
            const __m256i index =
                _mm256_add_epi32(_mm256_and_si256(_mm256_srl_epi32(lu, ushr), umask), _mm256_srl_epi32(lv, vshr));
            const __m128i lo = _mm256_castsi256_si128(index), hi = _mm256_extracti128_si256(index, 1);
            // Pixel j at dest[-j].
            dest[0] = shade[texture[uint32_t(_mm_cvtsi128_si32(lo))]];
            dest[-1] = shade[texture[uint32_t(_mm_extract_epi32(lo, 1))]];
            dest[-2] = shade[texture[uint32_t(_mm_extract_epi32(lo, 2))]];
            dest[-3] = shade[texture[uint32_t(_mm_extract_epi32(lo, 3))]];
            dest[-4] = shade[texture[uint32_t(_mm_cvtsi128_si32(hi))]];
            dest[-5] = shade[texture[uint32_t(_mm_extract_epi32(hi, 1))]];
            dest[-6] = shade[texture[uint32_t(_mm_extract_epi32(hi, 2))]];
            dest[-7] = shade[texture[uint32_t(_mm_extract_epi32(hi, 3))]];
            dest -= 8;
            lu = _mm256_sub_epi32(lu, u8);
            lv = _mm256_sub_epi32(lv, v8);
            u -= 8 * ustep;
            v -= 8 * vstep;
        }
    }
    for (; n > 0; n--) {
        *dest-- = shade[texture[texel(u, v)]];
        u -= ustep;
        v -= vstep;
    }
}
#endif

template <bool vector>
inline void drawrowof(const rowrecord& r) {
    if (r.kind == 1) {
        maskedrowloop<false>(r);
    } else if (r.kind == 2) {
        maskedrowloop<true>(r);
    } else if (maskedaddress::covers(r.ushift, r.vshift)) {
#if VECTORDRAWERS
        if constexpr (vector) {
            rowloopvector(r.dest, r.count, r.u, r.v, r.texture, r.shade, r.ustep, r.vstep,
                          maskedaddress(r.ushift, r.vshift));
            return;
        }
#endif
        rowloop(r.dest, r.count, r.u, r.v, r.texture, r.shade, r.ustep, r.vstep, maskedaddress(r.ushift, r.vshift));
    } else {
        rowloop(r.dest, r.count, r.u, r.v, r.texture, r.shade, r.ustep, r.vstep, planeaddress(r.ushift, r.vshift));
    }
}

#if VECTORDRAWERS
V3DRAWER __attribute__((flatten)) void drawrowvector(const rowrecord& r) { drawrowof<true>(r); }
#endif
__attribute__((flatten)) void drawrowbaseline(const rowrecord& r) { drawrowof<false>(r); }

void drawrow(const rowrecord& r) {
#if VECTORDRAWERS
    if (vectordrawers) {
        drawrowvector(r);
        return;
    }
#endif
    drawrowbaseline(r);
}

// Draws a row at once, or records it while the drawing is deferred.
void putrow(const rowrecord& r) {
    if (!deferring) {
        drawrow(r);
        return;
    }
    rowrecord kept = r;
    // The view row of the pixel.
    const int64_t pitch = drawerpitch > 0 ? drawerpitch : 1;
    kept.row = int32_t(floordiv(int64_t(r.dest - viewframestart), pitch));
    keeprecord({drawrecord::row, int32_t(deferredrows.size())}, kept.row, kept.row + 1);
    deferredrows.push_back(kept);
}

}  // namespace

void rowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v, int32_t shadeoffset) {
    if (count < 0) return;
    putrow({dest, 0, count, u, v, uint32_t(drawerustep), uint32_t(drawervstep), drawertexture,
            drawerpalette + shadeoffset, nullptr, drawerushift, drawershift, 0, false});
}

void maskedrowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v) {
    if ((count >> 16) <= 0) return;
    putrow({dest, 0, count >> 16, u, v, uint32_t(rowustep), uint32_t(rowvstep), drawertexture, rowshaderow, nullptr,
            drawerushift, drawershift, 1, false});
}

void translucentrowpixels(uint8_t* dest, int32_t count, uint32_t u, uint32_t v) {
    if ((count >> 16) <= 0) return;
    putrow({dest, 0, count >> 16, u, v, uint32_t(rowustep), uint32_t(rowvstep), drawertexture, rowshaderow,
            drawerblendtable, drawerushift, drawershift, 2, drawerblendreverse != 0});
}

// ---- Sloped plane column ----

namespace {

// Pixels k .. k + n - 1 of a sloped run.
template <typename address>
inline void slopepixels(const sloperun& run, int32_t k, int32_t n, const address& texel, const uint8_t* texture,
                        int32_t pitch, ptrdiff_t rowstep) {
    uint8_t* dest = run.dest + ptrdiff_t(k) * pitch;
    const uint8_t* const* shaderows = run.shaderows + ptrdiff_t(k) * rowstep;
    int32_t z = int32_t(uint32_t(run.z) + uint32_t(run.zinc) * uint32_t(k));
    const int32_t zinc = run.zinc;
    const uint32_t ustep = uint32_t(run.ustep), vstep = uint32_t(run.vstep);
    const uint32_t ubase = run.ubase, vbase = run.vbase;
    for (; n > 0; n--) {
        uint32_t r = uint32_t(loopreciprocal(z >> 6));
        uint32_t u = r * ustep + ubase;
        uint32_t v = r * vstep + vbase;
        *dest = (*shaderows)[texture[texel(u, v)]];
        shaderows += rowstep;
        dest += pitch;
        z += zinc;
    }
}

// Pixels k .. k + n - 1 of a sloped run, n at most 8, as slopepixels draws
// them: the reciprocals and texel addresses of all eight are computed first,
// in loops the compiler can turn into vector arithmetic.
template <typename address>
inline void slopepixels8(const sloperun& run, int32_t k, int32_t n, const address& texel, const uint8_t* texture,
                         int32_t pitch, ptrdiff_t rowstep) {
    uint8_t* dest = run.dest + ptrdiff_t(k) * pitch;
    const uint8_t* const* shaderows = run.shaderows + ptrdiff_t(k) * rowstep;
    const uint32_t z = uint32_t(run.z) + uint32_t(run.zinc) * uint32_t(k), zinc = uint32_t(run.zinc);
    const uint32_t ustep = uint32_t(run.ustep), vstep = uint32_t(run.vstep);
    const uint32_t ubase = run.ubase, vbase = run.vbase;
    int32_t bits[8];
    uint32_t r[8];
    size_t index[8];
    for (int32_t j = 0; j < 8; j++) bits[j] = std::bit_cast<int32_t>(float(int32_t(z + zinc * uint32_t(j)) >> 6));
    for (int32_t j = 0; j < 8; j++) {
        const int32_t a = bits[j];
        const int32_t shift = int32_t(((uint32_t(a) + 0x800000u) >> 23) & 31);
        r[j] = uint32_t((a >> 31) ^ (reciprocaltable[(a >> 12) & 0x7FF] >> shift));
    }
    for (int32_t j = 0; j < 8; j++) index[j] = texel(r[j] * ustep + ubase, r[j] * vstep + vbase);
    for (int32_t j = 0; j < n; j++) {
        *dest = shaderows[0][texture[index[j]]];
        shaderows += rowstep;
        dest += pitch;
    }
}

#if VECTORDRAWERS
// The texel address of planeaddress in 32-bit lanes, for size classes that
// add up to at most 32 (the address then fits in 32 bits); a shift by 32
// gives 0 in a lane as in the 64 bits of planeaddress.
struct laneaddress {
    __m128i ushr, colshl, vshr;
    static bool covers(int32_t ushift, int32_t vshift) { return ushift >= 0 && vshift >= 0 && ushift + vshift <= 32; }
    V3DRAWER explicit laneaddress(int32_t ushift, int32_t vshift)
        : ushr(_mm_cvtsi32_si128((32 - ushift) & 63)),
          colshl(_mm_cvtsi32_si128(vshift & 31)),
          vshr(_mm_cvtsi32_si128((32 - vshift) & 63)) {}
    V3DRAWER __m256i operator()(__m256i u, __m256i v) const {
        return _mm256_add_epi32(_mm256_sll_epi32(_mm256_srl_epi32(u, ushr), colshl), _mm256_srl_epi32(v, vshr));
    }
};

// slopepixels8 for the sizes laneaddress covers, in vector registers: the
// reciprocal table is read one entry a lane, the rest eight lanes at once.
V3DRAWER inline void slopepixels8vector(const sloperun& run, int32_t k, int32_t n, const laneaddress& texel,
                                        const uint8_t* texture, int32_t pitch, ptrdiff_t rowstep) {
    uint8_t* dest = run.dest + ptrdiff_t(k) * pitch;
    const uint8_t* const* shaderows = run.shaderows + ptrdiff_t(k) * rowstep;
    const uint32_t z = uint32_t(run.z) + uint32_t(run.zinc) * uint32_t(k);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i depth =
        _mm256_add_epi32(_mm256_set1_epi32(int(z)), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(run.zinc)));
    const __m256i bits = _mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_srai_epi32(depth, 6)));
    const __m256i shift = _mm256_and_si256(
        _mm256_srli_epi32(_mm256_add_epi32(bits, _mm256_set1_epi32(0x800000)), 23), _mm256_set1_epi32(31));
    alignas(32) int32_t entry[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(entry),
                       _mm256_and_si256(_mm256_srli_epi32(bits, 12), _mm256_set1_epi32(0x7FF)));
    for (int32_t j = 0; j < 8; j++) entry[j] = reciprocaltable[entry[j]];
    const __m256i table = _mm256_load_si256(reinterpret_cast<const __m256i*>(entry));
    const __m256i r = _mm256_xor_si256(_mm256_srai_epi32(bits, 31), _mm256_srav_epi32(table, shift));
    const __m256i u =
        _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(run.ustep)), _mm256_set1_epi32(int(run.ubase)));
    const __m256i v =
        _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(run.vstep)), _mm256_set1_epi32(int(run.vbase)));
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), texel(u, v));
    for (int32_t j = 0; j < n; j++) {
        *dest = shaderows[0][texture[at[j]]];
        shaderows += rowstep;
        dest += pitch;
    }
}
#endif

template <typename address>
void drawbatch(const slopebatch& b, const rowfilter& filter, const address& texel) {
    const int32_t dir = b.pitch < 0 ? -1 : 1;
    // Rows covered: pixel k of a run lies on row run.row + dir * k.
    int32_t first = INT32_MAX, last = INT32_MIN;
    for (int32_t i = 0; i < b.count; i++) {
        const sloperun& run = b.runs[i];
        if (run.count <= 0) continue;
        const int32_t end = run.row + dir * (run.count - 1);
        first = std::min(first, std::min(run.row, end));
        last = std::max(last, std::max(run.row, end) + 1);
    }
    // Bands of a strip's height: a band of a run takes its pixels' texel
    // indices eight at a time, so the fewer bands, the fewer pieces of eight.
    filter.intervals(first, last, [&](int32_t lo, int32_t hi) {
        for (int32_t band = lo; band < hi; band += kStripRows) {
            const int32_t end = std::min(band + kStripRows, hi);
            for (int32_t i = 0; i < b.count; i++) {
                const sloperun& run = b.runs[i];
                // The pixels whose rows lie in [band, end).
                int32_t k0, k1;
                if (dir > 0) {
                    k0 = band - run.row;
                    k1 = end - 1 - run.row;
                } else {
                    k0 = run.row - (end - 1);
                    k1 = run.row - band;
                }
                k0 = std::max(k0, 0);
                k1 = std::min(k1, run.count - 1);
                for (int32_t k = k0; k <= k1; k += 8) {
#if VECTORDRAWERS
                    if constexpr (std::is_same_v<address, laneaddress>)
                        slopepixels8vector(run, k, std::min(8, k1 - k + 1), texel, b.texture, b.pitch, dir);
                    else
#endif
                        slopepixels8(run, k, std::min(8, k1 - k + 1), texel, b.texture, b.pitch, dir);
                }
            }
        }
    });
}

template <bool vector>
inline void drawslopebatch(const slopebatch& b, const rowfilter& filter) {
#if VECTORDRAWERS
    if constexpr (vector) {
        if (laneaddress::covers(b.ushift, b.vshift)) {
            drawbatch(b, filter, laneaddress(b.ushift, b.vshift));
            return;
        }
    }
#endif
    if (maskedaddress::covers(b.ushift, b.vshift))
        drawbatch(b, filter, maskedaddress(b.ushift, b.vshift));
    else
        drawbatch(b, filter, planeaddress(b.ushift, b.vshift));
}

#if VECTORDRAWERS
V3DRAWER __attribute__((flatten)) void drawslopebatchvector(const slopebatch& b, const rowfilter& filter) {
    drawslopebatch<true>(b, filter);
}
#endif
__attribute__((flatten)) void drawslopebatchbaseline(const slopebatch& b, const rowfilter& filter) {
    drawslopebatch<false>(b, filter);
}

void drawbatch(const slopebatch& b, const rowfilter& filter) {
#if VECTORDRAWERS
    if (vectordrawers) {
        drawslopebatchvector(b, filter);
        return;
    }
#endif
    drawslopebatchbaseline(b, filter);
}

}  // namespace

void slopecolumnpixels(uint8_t* dest, int32_t count, const uint8_t* const* shaderows, int32_t z, int32_t zstep,
                       int32_t ustep, int32_t vstep, uint32_t ubase, uint32_t vbase) {
    if (count <= 0) return;
    const int32_t pitch = drawerslopepitch;
    sloperun run{dest, 0, count, shaderows, z, zstep >> 3, ustep, vstep, ubase, vbase};
    slopepixels(run, 0, count, planeaddress(drawerushift, drawershift), drawertexture, pitch, pitch < 0 ? -1 : 1);
}

void drawsloperuns(sloperun* runs, int32_t count) {
    if (count <= 0) return;
    slopebatch b{runs, count, drawertexture, drawerushift, drawershift, drawerslopepitch};
    if (!deferring) {
        drawbatch(b, rowfilter{});
        return;
    }
    const int32_t dir = drawerslopepitch < 0 ? -1 : 1;
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (int32_t i = 0; i < count; i++) {
        if (runs[i].count <= 0) continue;
        const int32_t end = runs[i].row + dir * (runs[i].count - 1);
        top = std::min(top, std::min(runs[i].row, end));
        bottom = std::max(bottom, std::max(runs[i].row, end) + 1);
    }
    keeprecord({drawrecord::slopes, int32_t(deferredslopebatches.size())}, top, bottom);
    deferredslopebatches.push_back({b, deferredsloperuns.size()});
    deferredsloperuns.insert(deferredsloperuns.end(), runs, runs + count);
}

// ---- Tile spans ----

void spanpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t a, uint32_t b) {
    const uint8_t* shade = drawershaderow;
    const size_t stride = size_t(uint32_t(drawershift));
    const uint32_t ustep = uint32_t(drawerustep), vstep = uint32_t(drawervstep);
    const int32_t pitch = drawerpitch;
    for (int32_t n = count - 1; n > 0; n--) {
        *dest = shade[texture[size_t(a >> 16) * stride + (b >> 16)]];
        a += ustep;
        b += vstep;
        dest += pitch;
    }
}

void maskedspanpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t a, uint32_t b) {
    const uint8_t* shade = drawershaderow;
    const size_t stride = size_t(uint32_t(drawershift));
    const uint32_t ustep = uint32_t(drawerustep), vstep = uint32_t(drawervstep);
    const int32_t pitch = drawerpitch;
    for (int32_t n = count - 1; n > 0; n--) {
        uint8_t t = texture[size_t(a >> 16) * stride + (b >> 16)];
        if (t != 255) *dest = shade[t];
        a += ustep;
        b += vstep;
        dest += pitch;
    }
}

void translucentspanpixels(uint8_t* dest, int32_t count, const uint8_t* texture, uint32_t a, uint32_t b) {
    const uint8_t* shade = drawershaderow;
    const uint8_t* blend = drawerblendtable;
    const size_t stride = size_t(uint32_t(drawershift));
    const uint32_t ustep = uint32_t(drawerustep), vstep = uint32_t(drawervstep);
    const int32_t pitch = drawerpitch;
    if (drawerblendreverse) {
        for (int32_t n = count - 1; n > 0; n--) {
            uint8_t t = texture[size_t(a >> 16) * stride + (b >> 16)];
            if (t != 255) *dest = blend[(size_t(shade[t]) << 8) + *dest];
            a += ustep;
            b += vstep;
            dest += pitch;
        }
    } else {
        for (int32_t n = count - 1; n > 0; n--) {
            uint8_t t = texture[size_t(a >> 16) * stride + (b >> 16)];
            if (t != 255) *dest = blend[(size_t(*dest) << 8) + shade[t]];
            a += ustep;
            b += vstep;
            dest += pitch;
        }
    }
}

// ---- Voxel slab and reversed copy ----

void drawslab(uint8_t* dest, int32_t width, int32_t height, const uint8_t* data, uint32_t a, int32_t step) {
    if (height <= 0) return;
    const int32_t pitch = drawerpitch;
    slabrecord r{dest, 0, width, height, data, a, step, pitch, drawershaderow};
    if (!deferring) {
        drawslabrows(r, rowfilter{});
        return;
    }
    r.row = int32_t(floordiv(int64_t(dest - viewframestart), pitch > 0 ? pitch : 1));
    keeprecord({drawrecord::slab, int32_t(deferredslabs.size())}, r.row, r.row + height);
    deferredslabs.push_back(r);
}

void reversecopypixels(uint8_t* dest, const uint8_t* source, int32_t count, uint32_t a, int32_t step) {
    for (int32_t i = 0; i < 4 * count; i++) {
        dest[-1 - i] = source[a >> 16];
        a -= uint32_t(step);
    }
}

// ---- Set-ups ----

void setupspanpixels(int32_t vstep, const uint8_t* shaderow, int32_t ustep, int32_t stride) {
    drawervstep = vstep;
    drawershaderow = shaderow;
    drawerustep = ustep;
    drawershift = stride;
}
void setupcolumnpixels(int32_t shift) { drawershift = shift; }
void setuprowpixels(int32_t ushift, int32_t vshift) {
    drawerushift = ushift;
    drawershift = vshift;
}
void setupslopecolumnpixels(int32_t log2sizes, const uint8_t* texture, int32_t pitch) {
    drawerushift = log2sizes & 0xFF;
    drawershift = (log2sizes >> 8) & 0xFF;
    drawertexture = texture;
    drawerslopepitch = pitch;
}
void setuprowsteps() {
    drawerustep = rowustep;
    drawervstep = rowvstep;
}
void setupplanepalette(const uint8_t* remap) { drawerpalette = remap; }
void setupplanetexture(int32_t ushift, int32_t vshift) {
    drawerushift = ushift;
    drawershift = vshift;
    drawertexture = planetexture;
}
void setupblendreverse() { drawerblendreverse = 1; }
void setupblendforward() { drawerblendreverse = 0; }
void setupblendtable(const uint8_t* table) { drawerblendtable = table; }
void setupdrawerpitch(int32_t pitch) { drawerpitch = pitch; }
void setupnothing() {}

// ---- Screen tiles ----

namespace {

// The crossing of the edge (a1, b1)-(a2, b2) with the line a = at, in b.
// Products in 128 bits: corners of huge or far-off tiles stay exact.
int64_t crossing(int64_t a1, int64_t b1, int64_t a2, int64_t b2, int64_t at) {
    return b1 + int64_t((__int128(at - a1) * (b2 - b1)) / (a2 - a1));
}

// One pass of polygon clipping against lo <= a <= hi; b is the other
// coordinate. Each edge gives at most three points, so out holds 3 * n.
int32_t clipslab(const int64_t* a, const int64_t* b, int32_t n, int64_t* outa, int64_t* outb, int64_t lo,
                 int64_t hi) {
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t j = i + 1 < n ? i + 1 : 0;
        int64_t a1 = a[i], b1 = b[i], a2 = a[j], b2 = b[j];
        if (a1 >= lo && a1 <= hi) {
            outa[m] = a1;
            outb[m++] = b1;
        }
        bool crosslo = (a1 < lo) != (a2 < lo);
        bool crosshi = (a1 > hi) != (a2 > hi);
        if (a2 >= a1) {
            if (crosslo) outa[m] = lo, outb[m++] = crossing(a1, b1, a2, b2, lo);
            if (crosshi) outa[m] = hi, outb[m++] = crossing(a1, b1, a2, b2, hi);
        } else {
            if (crosshi) outa[m] = hi, outb[m++] = crossing(a1, b1, a2, b2, hi);
            if (crosslo) outa[m] = lo, outb[m++] = crossing(a1, b1, a2, b2, lo);
        }
    }
    return m;
}

// Per-column top and bottom rows of the tile being scanned.
int32_t columntoprow[MAXXDIM + 1];
int32_t columnbottomrow[MAXXDIM + 1];

// Marks the rows an edge bounds in each column it spans: edges going right
// are top edges, edges going left bottom edges. Pixels are taken at their
// centres: column c belongs to the edge when c + 0.5 lies in [x start,
// x end), and its row is the first whose centre is at or below the edge.
void scanedge(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int32_t cx1, int32_t cx2) {
    int32_t* rows = columntoprow;
    if (xb < xa) {
        std::swap(xa, xb);
        std::swap(ya, yb);
        rows = columnbottomrow;
    }
    int64_t c0 = (xa + 0x7FFF) >> 16, c1 = (xb + 0x7FFF) >> 16;
    if (c0 >= c1) return;
    int64_t slope = ((yb - ya) << 16) / (xb - xa);
    int64_t y = ya + ((((c0 << 16) + 0x8000 - xa) * slope) >> 16);
    for (int64_t c = c0; c < c1; c++, y += slope) {
        if (c < cx1 || c > cx2) continue;
        rows[c] = int32_t((y + 0x7FFF) >> 16);
    }
}

}  // namespace

namespace {

// One column of a screen tile: count pixels down from dest (row top), texel
// (a >> 16) * drawershift + (b >> 16), a += drawerustep, b += drawervstep.
struct spanrun {
    uint8_t* dest;
    int32_t top, count;
    uint32_t a, b;
};

// Draws a batch of spans in distinct columns a band of rows at a time, as
// spanpixels and its masked (kind 1) and translucent (2) forms would.
template <int kind>
void drawspanbatch(const spanrun* runs, int32_t count, const uint8_t* texture) {
    const uint8_t* shade = drawershaderow;
    const uint8_t* blend = drawerblendtable;
    const bool reverse = drawerblendreverse != 0;
    const size_t stride = size_t(uint32_t(drawershift));
    const uint32_t ustep = uint32_t(drawerustep), vstep = uint32_t(drawervstep);
    const int32_t pitch = drawerpitch;
    int32_t first = INT32_MAX, last = INT32_MIN;
    for (int32_t i = 0; i < count; i++) {
        first = std::min(first, runs[i].top);
        last = std::max(last, runs[i].top + runs[i].count);
    }
    for (int32_t band = first; band < last; band += kBandRows) {
        const int32_t end = band + kBandRows;
        for (int32_t i = 0; i < count; i++) {
            const spanrun& run = runs[i];
            const int32_t from = std::max(run.top, band), to = std::min(run.top + run.count, end);
            if (from >= to) continue;
            const uint32_t k = uint32_t(from - run.top);
            uint8_t* dest = run.dest + ptrdiff_t(from - run.top) * pitch;
            uint32_t a = run.a + ustep * k, b = run.b + vstep * k;
            for (int32_t n = to - from; n > 0; n--) {
                uint8_t t = texture[size_t(a >> 16) * stride + (b >> 16)];
                if (kind == 0)
                    *dest = shade[t];
                else if (t != 255)
                    *dest = kind == 1  ? shade[t]
                            : reverse ? blend[(size_t(shade[t]) << 8) + *dest]
                                      : blend[(size_t(*dest) << 8) + shade[t]];
                a += ustep;
                b += vstep;
                dest += pitch;
            }
        }
    }
}

void drawspanbatch(int32_t kind, const spanrun* runs, int32_t count, const uint8_t* texture) {
    if (count <= 0) return;
    if (kind == 0)
        drawspanbatch<0>(runs, count, texture);
    else if (kind == 1)
        drawspanbatch<1>(runs, count, texture);
    else
        drawspanbatch<2>(runs, count, texture);
}

}  // namespace

int32_t clipquad(int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax) {
    int64_t tx[MAXQUADPOINTS], ty[MAXQUADPOINTS];
    int32_t n = clipslab(quadpointx, quadpointy, 4, tx, ty, xmin, xmax);
    if (n < 3) return 0;
    n = clipslab(ty, tx, n, quadpointy, quadpointx, ymin, ymax);
    return n < 3 ? 0 : n;
}

void rasterscreentile(int32_t x, int32_t y, int32_t zoom, int32_t angle, int32_t tile, int32_t shade, int32_t pal,
                      int32_t flags, int32_t cx1, int32_t cy1, int32_t cx2, int32_t cy2, int32_t hudid) {
    if (rendermode >= 1 && rendermode <= 3) {
        polyrenderer.drawscreentile(x, y, zoom, angle, tile, shade, pal, flags, cx1, cy1, cx2, cy2, hudid);
        return;
    }
    if (!framebuffer || tile < 0 || tile >= MAXTILES) return;
    const int32_t w = tilewidths[tile], h = tileheights[tile];
    if (w < 1 || h < 1) return;

    // The clip rectangle, within the render target.
    cx1 = std::max(cx1, 0);
    cy1 = std::max(cy1, 0);
    cx2 = std::min(cx2, std::min(targetwidth, MAXXDIM) - 1);
    cy2 = std::min(cy2, std::min(targetheight, MAXYDIM) - 1);
    if (cx2 < cx1 || cy2 < cy1) return;

    // The tile's origin in texels.
    int64_t ox = 0, oy = 0;
    if (!(flags & SCREENTILE_TOPLEFT)) {
        ox = w / 2 + int8_t(tileanims[tile] >> 8);
        oy = h / 2 + int8_t(tileanims[tile] >> 16);
    }
    if (flags & SCREENTILE_YFLIP) oy = h - oy;

    int64_t sx = x, sy = y, sz = zoom;
    if (flags & SCREENTILE_320X200) {
        const int64_t e = (int64_t(pixelratio) * 200) >> 16;
        int64_t f;
        if (!(flags & SCREENTILE_WHOLESCREEN)) {
            if (screenwide) {
                if (e == 0) return;
                sx = ((sx - 160 * 65536) * viewheight) / e;
                f = viewheightscale;
            } else {
                sx = ((sx - 160 * 65536) * viewwidth) / 320;
                f = viewscale;
            }
            sx += int64_t(cx1 + cx2 + 2) << 15;
            sy = (((sy - 100 * 65536) * f) >> 16) + int64_t(cy1 + cy2 + 2) * 32768;
        } else {
            const int64_t s = screenwide ? screenheight : screenwidth;
            const int64_t d = screenwide ? e : 320;
            if (d == 0) return;
            f = (int64_t(yxratio) * s) / d;
            sx = ((sx - 160 * 65536) * s) / d + int64_t(screenwidth) * 32768 + 32768;
            sy = (((sy - 100 * 65536) * f) >> 16) + int64_t(screenheight) * 32768 + 32768;
        }
        sz = (sz * f) >> 16;
    }
    if (sz <= 0) return;
    sz = std::min<int64_t>(sz, INT32_MAX);  // keeps every product below within 64 bits

    // Corners: 0 top left, 1 top right, 2 bottom right, 3 bottom left of the tile.
    const int64_t cosv = sinetable[(angle + 512) & 2047], sinv = sinetable[angle & 2047];
    const int64_t cz = (cosv * sz) >> 14, sn = (sinv * sz) >> 14;
    const bool xscaled = !((flags & SCREENTILE_WHOLESCREEN) && !(flags & SCREENTILE_320X200));
    const int64_t czx = xscaled ? (cz * xyratio) >> 16 : cz;
    const int64_t snx = xscaled ? (sn * xyratio) >> 16 : sn;
    const int64_t y0 = sy - oy * cz - ox * sn;
    const int64_t x0 = sx + oy * snx - ox * czx;
    quadpointy[0] = y0;
    quadpointy[1] = y0 + w * sn;
    quadpointy[3] = y0 + h * cz;
    quadpointy[2] = quadpointy[1] + h * cz;
    quadpointx[0] = x0;
    quadpointx[1] = x0 + w * czx;
    quadpointx[3] = x0 - h * snx;
    quadpointx[2] = quadpointx[1] - h * snx;

    const int64_t xmin = int64_t(cx1) << 16, xmax = int64_t(cx2 + 1) << 16;
    const int64_t ymin = int64_t(cy1) << 16, ymax = int64_t(cy2 + 1) << 16;
    bool above = true, below = true, left = true, right = true;
    for (int32_t i = 0; i < 4; i++) {
        above &= quadpointy[i] < ymin;
        below &= quadpointy[i] >= ymax;
        left &= quadpointx[i] < xmin;
        right &= quadpointx[i] >= xmax;
    }
    if (above || below || left || right) return;

    const int32_t n = clipquad(xmin, ymin, xmax, ymax);
    if (n < 3) return;

    // Rows bounded by the edges in each column.
    int32_t first = INT32_MAX, last = INT32_MIN;
    for (int32_t i = 0; i < n; i++) {
        int64_t c = (quadpointx[i] + 0x7FFF) >> 16;
        first = int32_t(std::min<int64_t>(first, c));
        last = int32_t(std::max<int64_t>(last, c - 1));
    }
    first = std::max(first, cx1);
    last = std::min(last, cx2);
    if (first > last) return;
    for (int32_t c = first; c <= last; c++) {
        columntoprow[c] = INT32_MAX;
        columnbottomrow[c] = INT32_MIN;
    }
    for (int32_t i = 0; i < n; i++) {
        int32_t j = i + 1 < n ? i + 1 : 0;
        scanedge(quadpointx[i], quadpointy[i], quadpointx[j], quadpointy[j], cx1, cx2);
    }

    // The tile's pixels and remap row.
    if (tilelocks[tile] < 200) tilelocks[tile] = 199;
    tilesdrawn[tile >> 3] |= uint8_t(1 << (tile & 7));
    if (!tilehaspixels(tile)) return;
    const uint8_t* pixels = tilepixels[tile];
    if (pal < 0 || pal >= MAXPALETTES || !palettemaps[pal]) pal = 0;
    if (!palettemaps[pal] || shadecount < 1) return;
    const uint8_t* shaderow = palettemaps[pal] + 256 * clampint(shade, 0, shadecount - 1);

    int32_t kind = 1;  // masked
    if (flags & SCREENTILE_TRANSLUCENT) {
        if (!drawerblendtable) return;
        kind = 2;
        drawerblendreverse = (flags & SCREENTILE_BLENDREVERSE) ? 1 : 0;
    } else if (flags & SCREENTILE_OPAQUE) {
        kind = 0;
    }

    // Texture steps in 16.16 texels per pixel, down a column and across to the next.
    const int64_t k = (int64_t(1) << 32) / sz;
    int64_t rowu = (k * sinv) >> 14, rowv = (k * cosv) >> 14;
    int64_t colu = (k * cosv) >> 14, colv = -((k * sinv) >> 14);
    if (xscaled) {
        colu = (colu * yxratio) >> 16;
        colv = (colv * yxratio) >> 16;
    }
    const int64_t uend = int64_t(w) << 16, vend = int64_t(h) << 16;
    const bool flipped = (flags & SCREENTILE_YFLIP) != 0;
    setupspanpixels(int32_t(flipped ? -rowv : rowv), shaderow, int32_t(rowu), h);

    // The columns go to the drawer in batches of adjacent columns.
    spanrun runs[MAXCOLUMNRUNS];
    int32_t count = 0;
    for (int32_t c = first; c <= last; c++) {
        int32_t top = std::max(columntoprow[c], cy1);
        int32_t bottom = std::min(columnbottomrow[c], cy2 + 1);
        if (!(flags & SCREENTILE_WHOLESCREEN)) {
            top = std::max<int32_t>(top, columntop[c]);
            bottom = std::min<int32_t>(bottom, columnbottom[c]);
        }
        if (top < bottom) {
            // The texel under the pixel's centre, relative to corner 0.
            const __int128 dx = (__int128(c) << 16) + 0x8000 - x0, dy = (__int128(top) << 16) + 0x8000 - y0;
            int64_t u = int64_t((dx * colu + dy * rowu) >> 16);
            int64_t v = int64_t((dx * colv + dy * rowv) >> 16);
            int64_t vstep = rowv;
            if (flipped) {
                v = vend - 1 - v;
                vstep = -rowv;
            }
            // Rounding at the tile's edges can step a texel outside it: trim
            // such pixels at either end so that the run stays inside the tile.
            auto inside = [&](int64_t a, int64_t b) { return a >= 0 && a < uend && b >= 0 && b < vend; };
            while (top < bottom && !inside(u, v)) {
                u += rowu;
                v += vstep;
                top++;
            }
            int64_t span = bottom - top - 1;
            while (span >= 0 && !inside(u + span * rowu, v + span * vstep)) {
                span--;
                bottom--;
            }
            if (top < bottom) {
                runs[count++] = {framebuffer + rowoffsets[top] + c, top, bottom - top, uint32_t(u), uint32_t(v)};
                if (count == MAXCOLUMNRUNS) {
                    drawspanbatch(kind, runs, count, pixels);
                    count = 0;
                }
            }
        }
        tichandler();
    }
    drawspanbatch(kind, runs, count, pixels);
}

// ---- Polygon fill ----

namespace {

// One edge of the polygon fill, rows first .. last - 1.
struct filledge {
    int32_t first, last;
    int64_t xupper, yupper, slope;
    bool down;
};

std::vector<filledge> filledges;
std::vector<const filledge*> activeedges;
std::vector<int32_t> downcrossings, upcrossings;

void sortcrossings(std::vector<int32_t>& list) {
    for (size_t i = 1; i < list.size(); i++) {
        int32_t v = list[i];
        size_t j = i;
        for (; j > 0 && list[j - 1] > v; j--) list[j] = list[j - 1];
        list[j] = v;
    }
}

}  // namespace

void fillscreenpolygon(int32_t count) {
    if (rendermode == 3) {
        polyrenderer.fillpolygon(count);
        return;
    }
    if (count < 3 || count > MAXPOLYPOINTS || !framebuffer || !planetexture) return;
    const int32_t width = std::min(targetwidth, MAXXDIM), height = std::min(targetheight, MAXYDIM);
    if (fillmode == 0 && (!planeremap || shadecount < 1)) return;
    if (fillmode != 0 && !rowshaderow) return;
    if (fillmode == 2 && !drawerblendtable) return;

    int32_t rowmin = INT32_MAX, rowmax = INT32_MIN;
    for (int32_t i = 0; i < count; i++) {
        rowmin = std::min(rowmin, polypointy[i] >> 12);
        rowmax = std::max(rowmax, polypointy[i] >> 12);
    }
    rowmin = std::max(rowmin, 0);
    rowmax = std::min(rowmax, height - 1);

    // The edges, each crossing the rows from its upper end's row to the row
    // before its lower end's row, sorted by their first row.
    filledges.clear();
    for (int32_t i = 0; i < count; i++) {
        int32_t j = polypointnext[i];
        if (j < 0 || j >= count) continue;
        int64_t x1 = polypointx[i], y1 = polypointy[i], x2 = polypointx[j], y2 = polypointy[j];
        if ((y1 >> 12) == (y2 >> 12)) continue;
        filledge e;
        e.down = y2 > y1;
        if (!e.down) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        e.first = std::max(int32_t(y1 >> 12), rowmin);
        e.last = std::min(int32_t(y2 >> 12), rowmax + 1);
        if (e.first >= e.last) continue;
        e.xupper = x1;
        e.yupper = y1;
        e.slope = ((x2 - x1) << 12) / (y2 - y1);
        filledges.push_back(e);
    }
    std::sort(filledges.begin(), filledges.end(),
              [](const filledge& a, const filledge& b) { return a.first < b.first; });

    const int32_t ustep = int32_t((int64_t(planeustep) * xyratio) >> 16);
    const int32_t vstep = int32_t((int64_t(planevstep) * xyratio) >> 16);
    const int32_t halfwidth = screenwidth / 2, halfheight = screenheight / 2;
    if (rowmin <= rowmax) {
        viewposx += ustep * (rowmin - halfheight + 1);
        viewposy += vstep * (rowmin - halfheight + 1);
    }

    drawertexture = planetexture;
    drawerustep = rowustep;
    drawervstep = rowvstep;
    drawerpalette = planeremap;
    const int32_t shadeoffset = 256 * clampint(drawshade, 0, std::max<int32_t>(shadecount, 1) - 1);

    activeedges.clear();
    size_t nextedge = 0;
    for (int32_t row = rowmin; row <= rowmax; row++) {
        while (nextedge < filledges.size() && filledges[nextedge].first <= row)
            activeedges.push_back(&filledges[nextedge++]);
        downcrossings.clear();
        upcrossings.clear();
        size_t kept = 0;
        for (size_t i = 0; i < activeedges.size(); i++) {
            const filledge* e = activeedges[i];
            if (e->last <= row) continue;
            activeedges[kept++] = e;
            int64_t x = e->xupper + (((int64_t(row) << 12) - e->yupper + 4095) * e->slope >> 12);
            (e->down ? downcrossings : upcrossings).push_back(int32_t(x >> 12));
        }
        activeedges.resize(kept);
        sortcrossings(downcrossings);
        sortcrossings(upcrossings);

        uint8_t* line = framebuffer + rowoffsets[row];
        size_t pairs = std::min(downcrossings.size(), upcrossings.size());
        for (size_t p = 0; p < pairs; p++) {
            int32_t left = std::max(upcrossings[p], 0);
            int32_t right = downcrossings[p] - 1;
            if (fillmode == 0) {
                right = std::min(right, width - 1);
                if (left > right) continue;
                uint32_t u = uint32_t(rowustep) * uint32_t(right - halfwidth + 1) + uint32_t(viewposx);
                uint32_t v = uint32_t(rowvstep) * uint32_t(right - halfwidth + 1) - uint32_t(viewposy);
                rowpixels(line + right, right - left, u, v, shadeoffset);
            } else {
                right = std::min(right, width);
                if (left >= right) continue;
                uint32_t u = uint32_t(rowustep) * uint32_t(left - halfwidth + 1) + uint32_t(viewposx);
                uint32_t v = uint32_t(rowvstep) * uint32_t(left - halfwidth + 1) - uint32_t(viewposy);
                if (fillmode == 1)
                    maskedrowpixels(line + left, (right - left) << 16, u, v);
                else
                    translucentrowpixels(line + left, (right - left) << 16, u, v);
            }
        }
        viewposx += ustep;
        viewposy += vstep;
    }
    tichandler();
}
