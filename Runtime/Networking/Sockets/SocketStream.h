#pragma once
// Streams over a connected descriptor, offered as a facility of the socket layer (no part of the
// player creates one):
// - `SocketStream`: send and receive straight on the descriptor;
// - `BufferedSocketStream`: both directions buffered in growable chunked byte queues, pumped by
//   `Poll` (Flush the send queue to the socket, Fill the receive queue from it);
// - `ThreadedSocketStream`: the same pumped by a reader thread ("ZanthSocketReader") and a writer
//   thread ("ZanthSocketWriter"), engine `Thread`s.
// `SocketStreamSendAll`/`SocketStreamReceiveAll` move a whole block over any of them.
//
// Threads: a buffered stream's queues each have one producer and one consumer. In a threaded
// stream the user thread calls Send and Receive, the writer thread flushes and the reader thread
// fills; Send and Receive take no lock, Poll holds the stream's poll lock.

#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>

// A wake-up flag over a counting semaphore. Raise posts when the flag is clear; Wait clears it and
// blocks while the condition holds and no raise came, then sets it and posts once more, so that a
// second waiter also wakes; Release sets it and posts (shutdown).
class SocketSignal
{
public:
    SocketSignal();
    void Raise();
    // `stillWaiting(context)` tells whether waiting is still needed.
    void Wait(bool (*stillWaiting)(const void* context), const void* context);
    void Release();
    bool IsSignalled() const { return m_Signalled.load(std::memory_order_acquire); }

private:
    bool m_ManualReset;
    std::atomic<bool> m_Signalled;
    Semaphore m_Semaphore;
};

// One ring of a queue: capacity a power of two; positions count every byte ever written and read,
// and the ring offset is a position AND (capacity - 1). Positions are u32 and compared by
// difference, so they may wrap.
struct SocketQueueChunk
{
    uint8_t* data;
    bool ownsData;
    MemoryLabel label;
    uint32_t capacity;
    std::atomic<uint32_t> readPosition;
    std::atomic<uint32_t> writePosition;
    SocketQueueChunk* next;

    uint32_t Queued() const
    {
        return writePosition.load(std::memory_order_acquire) - readPosition.load(std::memory_order_acquire);
    }
};

// A byte queue of ring chunks: the producer writes the tail chunk and appends chunks (1024, 2048,
// 4096, ... bytes of capacity as it fills), the consumer reads the head chunk and retires it once
// empty while another follows. Holds at most `maximumSize` bytes.
class SocketQueue
{
public:
    explicit SocketQueue(uint32_t maximumSize);
    ~SocketQueue();
    SocketQueue(const SocketQueue&) = delete;
    SocketQueue& operator=(const SocketQueue&) = delete;

    uint32_t GetMaximumSize() const { return m_MaximumSize; }
    uint32_t GetSize() const { return m_Size.load(std::memory_order_acquire); }
    uint32_t GetTotalCapacity() const { return m_TotalCapacity.load(std::memory_order_acquire); }
    SocketQueueChunk* GetHead() const { return m_Head; }
    SocketQueueChunk* GetTail() const { return m_Tail; }

    // Producer: after bytes went into the tail chunk.
    void CommitWrite(uint32_t count);
    // Consumer: after bytes were taken from the head chunk.
    void CommitRead(uint32_t count);

    SocketSignal& DataSignal() { return m_DataSignal; }
    SocketSignal& SpaceSignal() { return m_SpaceSignal; }

    static constexpr uint32_t kInitialChunkCapacity = 1024;

private:
    SocketQueueChunk* NewChunk(uint32_t capacity);
    void GrowIfTailFull();
    void RetireHeadIfEmpty();

    uint32_t m_MaximumSize;
    uint32_t m_InitialChunkCapacity;
    MemoryLabel m_Label;
    std::atomic<uint32_t> m_TotalCapacity;
    std::atomic<uint32_t> m_Size;
    SocketQueueChunk* m_Head;
    SocketQueueChunk* m_Tail;
    SocketSignal m_DataSignal;  // raised by the producer after adding bytes
    SocketSignal m_SpaceSignal; // raised by the consumer after removing bytes
};

class SocketStream : public Socket
{
public:
    // Adopts the descriptor and applies the blocking mode; when that fails the stream logs "Unable
    // to set blocking mode for socket stream, shutting down socket!" and shuts the descriptor down.
    SocketStream(int descriptor, bool blocking);
    ~SocketStream() override;

    // Bytes taken or -1; 0 for length 0.
    virtual int Send(const void* data, uint32_t length);
    // Bytes delivered, 0 at the end of the stream, or -1.
    virtual int Receive(void* buffer, uint32_t length);
    virtual bool IsBlocking() const;
    virtual bool IsConnected() const;
    // True once the connection failed while received data is still waiting to be read.
    virtual bool IsClosing() const;
    // Whether the last failed Send or Receive should simply be retried later.
    virtual bool WouldBlock() const;
    virtual bool WasInterrupted() const;
    // False when the system shutdown call failed.
    virtual bool Shutdown();
    virtual bool CanSend(uint32_t length) const;
    // Pumps for up to the time; whether the stream is still connected.
    virtual bool Poll(uint64_t milliseconds);
    // Called by the stream itself when a send or receive fails for good.
    virtual void OnError();

protected:
    // shutdown(both) checked with "failed to shutdown stream", ENOTCONN tolerated; false on failure.
    bool ShutdownDescriptor();

    bool m_Blocking;
    std::atomic<bool> m_Connected;
};

class BufferedSocketStream : public SocketStream
{
public:
    BufferedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum, bool blocking = false);
    ~BufferedSocketStream() override;

    int Send(const void* data, uint32_t length) override;
    int Receive(void* buffer, uint32_t length) override;
    bool IsBlocking() const override;
    bool IsConnected() const override;
    bool IsClosing() const override;
    bool WouldBlock() const override;
    bool Shutdown() override;
    bool CanSend(uint32_t length) const override;
    bool Poll(uint64_t milliseconds) override;
    void OnError() override;

    // Send queue to socket and socket to receive queue, one system call at most each; true when
    // bytes moved (a blocking Flush that waited for data also answers true).
    bool Flush();
    bool Fill();

    const SocketQueue& GetSendQueue() const { return m_SendQueue; }
    const SocketQueue& GetReceiveQueue() const { return m_ReceiveQueue; }

protected:
    std::atomic<bool> m_ClosingWithData;
    SocketQueue m_SendQueue;
    SocketQueue m_ReceiveQueue;
    Mutex m_PollLock;
};

class ThreadedSocketStream : public BufferedSocketStream
{
public:
    ThreadedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum);
    ~ThreadedSocketStream() override;

    bool Poll(uint64_t milliseconds) override;

private:
    static void* SocketReaderLoop(void* stream);
    static void* SocketWriterLoop(void* stream);

    Thread m_Reader;
    Thread m_Writer;
};

bool SocketStreamSendAll(SocketStream& stream, const void* data, uint32_t length, int timeoutMs);
bool SocketStreamReceiveAll(SocketStream& stream, void* buffer, uint32_t length, int timeoutMs);
