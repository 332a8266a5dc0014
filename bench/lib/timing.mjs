// Small timing helpers of the whole-program benchmarks.
export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

export async function timed(fn) {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

// Reads a reply to its end, so the connection is free for the next request.
export const drain = async (res) => {
  await res.arrayBuffer();
};
