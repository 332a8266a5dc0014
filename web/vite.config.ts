// One self-contained page: the program embeds the built index.html and serves it alone, so
// every script and style is inlined and the policy in the page pins each by its hash.
import { createHash } from 'node:crypto';
import { defineConfig, type Plugin } from 'vite';
import { viteSingleFile } from 'vite-plugin-singlefile';

const sha256 = (text: string) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// Runs after the inlining: hashes the exact text of each inline <script> and <style> and writes
// the Content-Security-Policy into the placeholder meta tag of index.html.
function contentSecurityPolicy(): Plugin {
  return {
    name: 'raz-csp',
    enforce: 'post',
    generateBundle: {
      order: 'post',
      handler(_options, bundle) {
        for (const file of Object.values(bundle)) {
          if (file.type !== 'asset' || !file.fileName.endsWith('.html')) continue;
          const html = String(file.source);
          const hashes = (tag: string) =>
            [...html.matchAll(new RegExp(`<${tag}\\b[^>]*>([\\s\\S]*?)</${tag}>`, 'g'))]
              .map((m) => m[1])
              .filter((body) => body.length > 0)
              .map(sha256);
          const scripts = hashes('script');
          const styles = hashes('style');
          if (scripts.length === 0) this.error('no inline script to pin');
          const policy = [
            "default-src 'none'",
            `script-src ${scripts.join(' ')}`,
            `style-src ${styles.join(' ') || "'none'"}`,
            "img-src 'self' data:",
            "font-src data:",
            "connect-src 'self'",
            "base-uri 'none'",
            "form-action 'none'",
          ].join('; ');
          if (!html.includes('__CSP__')) this.error('index.html lacks the CSP placeholder');
          file.source = html.replace('__CSP__', policy);
        }
      },
    },
  };
}

// The build passes the version set in CMakeLists.txt's project().
const version = process.env.RAZ_VERSION;
if (!version) throw new Error('RAZ_VERSION is not set: the page is built by the CMake build');

export default defineConfig({
  define: { __APP_VERSION__: JSON.stringify(version) },
  esbuild: { jsx: 'automatic', jsxImportSource: 'preact' },
  build: {
    target: 'es2022',
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
  plugins: [viteSingleFile({ removeViteModuleLoader: true }), contentSecurityPolicy()],
});
