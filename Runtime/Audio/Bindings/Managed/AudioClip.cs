namespace ZanthEngine
{
    // The clip as far as downloads hand it out (a clip made from a download comes from the audio
    // module) and as far as the engine calls into it: a clip whose samples come from a script reads
    // them through the reader and reports playback jumps through the set-position callback.
    public sealed partial class AudioClip : Object
    {
        public delegate void PCMReaderCallback(float[] data);
        public delegate void PCMSetPositionCallback(int position);

        private PCMReaderCallback m_PCMReaderCallback = null;
        private PCMSetPositionCallback m_PCMSetPositionCallback = null;

        // Called by the engine with an array of the floats it wants.
        private void InvokePCMReaderCallback_Internal(float[] data)
        {
            if (m_PCMReaderCallback != null)
                m_PCMReaderCallback(data);
        }

        // Called by the engine with the frame playback jumps to.
        private void InvokePCMSetPositionCallback_Internal(int position)
        {
            if (m_PCMSetPositionCallback != null)
                m_PCMSetPositionCallback(position);
        }
    }
}
