/*
 * Compresses a blob batch by batch and writes the packed chunks in order behind a table of their
 * starts. Create sets up the compressors and batch buffers once; Write then reads, compresses,
 * packs and writes each batch, and fills in the table at the end, when all starts are known. When
 * this saves nothing, WriteStored writes the plain data over the attempt. Buffers and compressors
 * belong to the writer, so one Write may run at a time, and within it each worker uses only the
 * compressor of its own number.
 */
#include "imaging/ResourceWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "imaging/Sha1Hasher.h"
#include "platform/LittleEndian.h"

namespace vk::imaging {

namespace {
// Chunks compressed per batch and thread: enough work to keep the threads busy between the
// reads and writes of the caller.
constexpr size_t kChunksPerThread = 8;
// Stored data moves in pieces of at most 1 MiB, so memory does not grow with the blob.
constexpr size_t kStoredPiece = 1 << 20;
}  // namespace

// The threads besides the caller's that compress a batch's chunks. Each call of Run hands every
// thread the same job (which takes chunks from a shared counter) and returns when all finished.
class ResourceWriter::Pool {
 public:
  // Numbers start at 1 because the thread calling Run works as 0; the job uses them to index
  // compressors_.
  explicit Pool(unsigned extraThreads) {
    for (unsigned i = 0; i < extraThreads; ++i) {
      threads_.emplace_back([this, i] { Loop(i + 1); });
    }
  }
  // The flag is set under the mutex so that a thread about to sleep cannot miss it. The joins must
  // come before the members go, since destroying a joinable std::thread ends the program.
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Only a pointer to the job is kept, which is enough because Run does not return before every
  // thread is done with it.
  void Run(const std::function<void(unsigned)>& job) {
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &job;
      busy_ = threads_.size();
      // A new number marks a new job. Each thread compares it with the last one it saw, so it runs
      // a job once even if it wakes late or without cause.
      ++generation_;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [&] { return busy_ == 0; });
    job_ = nullptr;
  }

 private:
  void Loop(unsigned worker) {
    uint64_t seen = 0;
    for (;;) {
      const std::function<void(unsigned)>* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_);
        // The predicate also covers a job posted before this thread first waits: generation_ is
        // then already 1 while seen is 0.
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        job = job_;
      }
      (*job)(worker);
      {
        // Counting down under the mutex also makes the results this thread wrote visible to the
        // caller once it sees busy_ at 0.
        std::lock_guard<std::mutex> lock(m_);
        --busy_;
      }
      done_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable wake_;
  std::condition_variable done_;
  // Borrowed from the caller of Run and null between runs; guarded by m_, like the fields below.
  const std::function<void(unsigned)>* job_ = nullptr;
  // Pool threads that have not finished the current job.
  size_t busy_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

ResourceWriter::ResourceWriter(Compression compression, uint32_t chunkSize)
    : compression_(compression), chunkSize_(chunkSize) {}

// Defined here because destroying pool_ needs the complete Pool, which the header only declares.
ResourceWriter::~ResourceWriter() = default;

Result<std::unique_ptr<ResourceWriter>> ResourceWriter::Create(Compression compression,
                                                               uint32_t chunkSize,
                                                               unsigned threads) {
  std::unique_ptr<ResourceWriter> writer(new ResourceWriter(compression, chunkSize));
  if (compression == Compression::None) return writer;
  threads = std::max(1u, threads);
  for (unsigned i = 0; i < threads; ++i) {
    auto compressor = MakeCompressor(compression, chunkSize);
    if (!compressor) return compressor.error();
    writer->compressors_.push_back(std::move(*compressor));
  }
  if (threads > 1) writer->pool_ = std::make_unique<Pool>(threads - 1);
  // Four threads give batches of 32 chunks; with 32 KiB chunks each of the two buffers then takes
  // 1 MiB.
  const size_t batch = kChunksPerThread * threads;
  writer->input_.resize(batch * chunkSize);
  writer->output_.resize(batch * chunkSize);
  writer->outSizes_.resize(batch);
  return writer;
}

// Hashes exactly the bytes it writes, so Write can compare the result with the hash of its earlier
// reading.
Result<WrittenResource> ResourceWriter::WriteStored(platform::RawFile& out, uint64_t offset,
                                                    uint64_t size, const BlobReader& read,
                                                    const std::function<void(uint64_t)>& progress) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(size, kStoredPiece)));
  Sha1Hasher hasher;
  for (uint64_t done = 0; done < size;) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    if (Status r = read(done, buffer.data(), take); !r) return r.error();
    hasher.Update(buffer.data(), take);
    if (Status w = out.WriteAt(offset + done, buffer.data(), take); !w) return w.error();
    done += take;
    if (progress) progress(done);
  }
  WrittenResource written;
  written.header.sizeInWim = size;
  written.header.offset = offset;
  written.header.uncompressedSize = size;
  written.hash = hasher.Final();
  return written;
}

Result<WrittenResource> ResourceWriter::Write(platform::RawFile& out, uint64_t offset,
                                              uint64_t size, const BlobReader& read,
                                              const std::function<void(uint64_t)>& progress) {
  if (compression_ == Compression::None) return WriteStored(out, offset, size, read, progress);

  // The table of where chunks 1..n-1 begin (relative to the end of the table) comes first; its
  // place is kept free and it is written when the chunks are.
  const uint64_t chunks = (size + chunkSize_ - 1) / chunkSize_;
  // Must follow the same rule as ResourceReader::TableOf, which works out the entry width from the
  // size alone. For 100000 bytes in chunks of 32768 there are 4 chunks and 3 entries, so 12 bytes.
  // A size of 0 would make chunks - 1 wrap.
  const uint64_t entrySize = size > UINT32_MAX ? 8 : 4;
  const uint64_t tableSize = (chunks - 1) * entrySize;
  std::vector<uint8_t> table(static_cast<size_t>(tableSize));
  uint64_t dataSize = 0;
  const size_t batch = outSizes_.size();
  Sha1Hasher hasher;
  std::vector<uint8_t> packed;
  for (uint64_t first = 0; first < chunks; first += batch) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(batch, chunks - first));
    const uint64_t start = first * chunkSize_;
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(count * uint64_t{chunkSize_}, size - start));
    if (Status r = read(start, input_.data(), bytes); !r) return r.error();
    std::atomic<size_t> next{0};
    std::function<void(unsigned)> job = [&](unsigned worker) {
      // SHA-1 needs the bytes in order, so one worker hashes the whole batch while any others
      // already compress.
      if (worker == 0) hasher.Update(input_.data(), bytes);
      // The atomic counter gives each chunk to exactly one worker, so the workers write to
      // separate parts of output_ and outSizes_ and need no lock.
      for (size_t i = next++; i < count; i = next++) {
        const size_t inSize = std::min<size_t>(chunkSize_, bytes - i * chunkSize_);
        // Room for one byte less than the chunk: a chunk that does not shrink is stored.
        outSizes_[i] = compressors_[worker]->Compress(input_.data() + i * chunkSize_, inSize,
                                                      output_.data() + i * chunkSize_, inSize - 1);
      }
    };
    if (pool_) {
      pool_->Run(job);
    } else {
      job(0);
    }
    packed.clear();
    for (size_t i = 0; i < count; ++i) {
      const uint64_t index = first + i;
      // Chunk 0 has no entry, since it begins at 0. The others record the sum of the chunks before
      // them, which stays below the blob's size and so fits the chosen width.
      if (index != 0) {
        uint8_t* e = table.data() + (index - 1) * entrySize;
        if (entrySize == 8) {
          platform::StoreLe64(e, dataSize);
        } else {
          platform::StoreLe32(e, static_cast<uint32_t>(dataSize));
        }
      }
      const size_t inSize = std::min<size_t>(chunkSize_, bytes - i * chunkSize_);
      // A size of 0 from the compressor selects the chunk's original bytes.
      const uint8_t* chunk = outSizes_[i] != 0 ? output_.data() + i * chunkSize_
                                               : input_.data() + i * chunkSize_;
      const size_t chunkBytes = outSizes_[i] != 0 ? outSizes_[i] : inSize;
      packed.insert(packed.end(), chunk, chunk + chunkBytes);
      dataSize += chunkBytes;
    }
    // dataSize already counts this batch, so its length is taken off again; the first batch lands
    // right after the table's place.
    const uint64_t at = offset + tableSize + dataSize - packed.size();
    if (Status w = out.WriteAt(at, packed.data(), packed.size()); !w) return w.error();
    if (progress) progress(start + bytes);
  }
  const Sha1 hash = hasher.Final();
  // The table counts as a cost, so even chunks that shrank a little can end up stored. The rewrite
  // gets no progress function because all bytes were already reported.
  if (tableSize + dataSize >= size) {
    // Compression did not pay: the data is written as it is, and must still be the same data.
    auto stored = WriteStored(out, offset, size, read, {});
    if (!stored) return stored.error();
    if (stored->hash != hash) return MakeError("the data changed while it was being read");
    return stored;
  }
  // A resource of a single chunk has no table.
  if (tableSize != 0) {
    if (Status w = out.WriteAt(offset, table.data(), table.size()); !w) return w.error();
  }
  WrittenResource written;
  written.header.sizeInWim = tableSize + dataSize;
  written.header.flags = kResCompressed;
  written.header.offset = offset;
  written.header.uncompressedSize = size;
  written.hash = hash;
  return written;
}

}  // namespace vk::imaging
